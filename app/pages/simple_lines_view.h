// The Locations screen: the lines of the current simple-mode group with the account's locked
// catalogue lines, a search field, region chips, sections ordered by delay within each country, an
// automatic-choice row first, and a delay test of the whole group in the bar.
//
//   QWidget* page = createSimpleLinesView(container, parent); // the Locations tab's page
#pragma once

#include "app/enum/enum.h"
#include "app/models/core_records.h"
#include "app/models/platform_line.h"
#include "app/pages/simple_account_empty_state.h"
#include "app/pages/simple_lines_model.h"
#include "app/providers/provider.h"
#include "app/widgets/simple_account_presentation.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

namespace vessa {
struct IconButtonData;
class Chip;
class IconButton;
class ScrollView;
class SliverPadding;
class SliverViewport;
class SliverVessaList;
class TextField;
class Text;
} // namespace vessa

namespace orbelle {

class Scaffold;

// Everything one build of the list reads from the state container.
struct SimpleLinesSource {
    SimpleAccountStatus status = SimpleAccountStatus::guest;
    bool active = false;
    bool signedIn = false;
    bool accountBusy = false;
    std::optional<Group> group;
    GroupList groups;
    std::optional<PlatformLineCatalog> catalog;
    std::optional<std::string> selectedName;
    std::optional<std::string> shownName; // the group's stored selection (the pin of computed groups)
    std::optional<std::int64_t> profileId;
    std::string testUrl;
    std::map<std::string, int> delays; // under the group's test URL
    bool testing = false;
    bool init = false;
    CoreStatus core = CoreStatus::disconnected;
    bool operator==(const SimpleLinesSource&) const = default;

    bool loading() const;
};
extern const Provider<SimpleLinesSource> simpleLinesSourceProvider;

class SimpleLinesContent : public QWidget {
public:
    SimpleLinesContent(ProviderContainer& container, Scaffold* scaffold, QWidget* parent = nullptr);
    ~SimpleLinesContent() override;

    const SimpleLinesBuild& lastBuild() const { return build_; }
    int columns() const { return columns_; }
    vessa::SliverViewport* viewport() const { return view_; }
    vessa::SliverVessaList* list() const { return list_; }
    // Runs the group's delay test as the bar's gauge does; false when the gauge is disabled.
    bool canTestDelays() const;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void rebuildHeader();
    void updateChrome();
    void placePlaceholder();
    void updateClearButton();
    void restyleSearch();
    void maybeReveal();
    void reveal(int index, int count, int attempts);
    QWidget* buildRow(QWidget* parent, int index);
    std::string storageKey() const;

    ProviderContainer& container_;
    QPointer<Scaffold> scaffold_;
    SimpleLinesSource source_;
    std::string query_;
    std::optional<LineRegion> region_;
    std::map<std::string, int> delays_;
    bool revealed_ = false;
    int columns_ = 1;
    bool wide_ = false;
    bool headerPlaced_ = false;
    bool adopted_ = false;
    SimpleLinesBuild build_;
    QWidget* header_ = nullptr;
    vessa::TextField* search_ = nullptr;
    QPointer<vessa::IconButton> clear_;
    vessa::ScrollView* chipsScroll_ = nullptr;
    QWidget* chips_ = nullptr;
    vessa::SliverViewport* view_ = nullptr;
    vessa::SliverPadding* listPadding_ = nullptr;
    vessa::SliverVessaList* list_ = nullptr;
    QWidget* placeholder_ = nullptr;
    Subscription sourceSub_;
    Subscription updatingSub_;
};

// The bar action that fetches the account and its subscription profile again: a spinner, and
// disabled, while the account syncs or the profile updates.
extern const Provider<bool> platformSubscriptionUpdatingProvider;
std::optional<vessa::IconButtonData> platformSubscriptionUpdateAction(QWidget* context,
                                                                      ProviderContainer& container);

} // namespace orbelle
