// The frame of every screen page: a floating app bar (back or close button, title, at most three
// action slots and a More menu) over the body, a loading strip under the bar and, in a form sheet
// with a confirm action, a foot with Cancel and the confirm button. Where the page is shown (pushed,
// a root page, a bottom, side or form sheet, the mobile or desktop view) decides how the bar looks.
#pragma once

#include "app/widgets/scaffold_actions.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vessa {
class BoolNotifier;
class ScaffoldBar;
class VessaScaffold;
} // namespace vessa

namespace orbelle {

struct ScaffoldParams {
    // The page content; the scaffold takes it over.
    QWidget* body = nullptr;
    // Every page gives it, also when `titleWidget` replaces it (screen readers read it).
    QString title = QString();
    WidgetBuilder titleWidget = nullptr;
    bool isLoading = false;
    // Custom bar items, one slot each; built anew with the bar.
    std::vector<WidgetBuilder> actionWidgets = {};
    std::optional<vessa::IconButtonData> primary = std::nullopt;
    std::vector<vessa::IconButtonData> actions = {};
    // Always in the More menu.
    std::vector<vessa::PopupMenuItem> menuItems = {};
    // The last bar action, or the foot's confirm button in a form sheet.
    std::optional<vessa::IconButtonData> confirmation = std::nullopt;
    // What back does instead of popping the route.
    std::function<void()> onBack = nullptr;
    // Makes the leading button a close button calling it.
    std::function<void()> onClose = nullptr;
    // A back button drawn as a bare glyph.
    bool plainBackButton = false;
};

// Where the page is, as the bar sees it.
struct ScaffoldFacts {
    // In a bottom, side or form sheet.
    bool inSheet = false;
    // In a bottom or form sheet.
    bool inModalSheet = false;
    // A form sheet with a confirmation: Cancel and confirm go to the foot.
    bool footActions = false;
    bool compactBar = false;
    // A modal sheet, or a route with something to go back to in the mobile view.
    bool pushed = false;
    // The route has something to go back to.
    bool dismissible = false;
    double barPadding = 20;
    bool operator==(const ScaffoldFacts&) const = default;
};
ScaffoldFacts scaffoldFactsOf(const QWidget* context, bool hasConfirmation);

enum class ScaffoldLeading { none, close, back, plainBack };

// The leading button the table gives: `onClose` before `onBack`, both ignored in sheets.
ScaffoldLeading scaffoldLeadingOf(const ScaffoldFacts& facts, bool hasOnClose, bool hasOnBack,
                                  bool plainBackButton);

// Whether an event of this type may have moved the bars above or below a page (the page shown or
// moved, the media, the floating bar or an inset changed): a body padded by them pads again.
bool isPagePaddingEvent(QEvent::Type type);

class Scaffold : public QWidget {
    Q_OBJECT
public:
    explicit Scaffold(ScaffoldParams params, QWidget* parent = nullptr);
    ~Scaffold() override;

    // The page rebuilt with new fields: the bar and foot anew, the loading strip following
    // `isLoading`; a null body keeps the current one.
    void setParams(ScaffoldParams params);
    const ScaffoldParams& params() const { return params_; }
    void setLoading(bool loading);

    QWidget* body() const { return params_.body; }
    const ScaffoldFacts& facts() const { return facts_; }
    ScaffoldLeading leading() const { return leading_; }
    vessa::VessaScaffold* frame() const;
    vessa::ScaffoldBar* bar() const;
    // The foot of a form sheet, or none.
    QWidget* foot() const { return foot_; }
    bool isLoading() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFrame();
    QWidget* buildAppBar(QWidget* parent);
    QWidget* buildLeading(QWidget* parent);
    QWidget* buildTitle(QWidget* parent);
    QWidget* buildFoot();
    std::vector<QWidget*> buildActions(QWidget* parent);
    void closeSheet();
    // Works the facts out again; rebuilds the bar when they (or the theme) changed.
    void refresh();

    ScaffoldParams params_;
    ScaffoldFacts facts_;
    ScaffoldLeading leading_ = ScaffoldLeading::none;
    const void* builtTheme_ = nullptr;
    vessa::BoolNotifier* loading_ = nullptr;
    QPointer<vessa::VessaScaffold> frame_;
    QPointer<vessa::ScaffoldBar> bar_;
    QPointer<QWidget> bodyHost_;
    QPointer<QWidget> foot_;
    bool frameHasFoot_ = false;
};

// Fills `page` wholly with a scaffold built from `params`, and returns it.
Scaffold* fillWithScaffold(QWidget* page, ScaffoldParams params);

} // namespace orbelle
