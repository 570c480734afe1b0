// The kit's shell (vessa_ui/shell/): the page frame (scaffold, app bar, sheet header), the
// navigation bar, dock and sidebar, page states and the application's root widget. It stands on the
// overlays, beside editing.
#pragma once
// The kit's page frame: a floating app bar over a body that scrolls beneath it, an optional floating
// bottom bar, and the insets that let content start below the bar and end above the bottom bar and
// the keyboard. In a bottom or form sheet the bar becomes the sheet's toolbar.
#include "vessa_ui/foundation/scope.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vessa {

class SheetProvider;

// Which surface a scaffold sits on, from the nearest sheet provider.
struct ScaffoldSurface {
    SheetProvider* provider = nullptr;
    bool isSheet = false;
    bool isCardSheet = false;
    bool isBottomSheet = false;
    static ScaffoldSurface of(const QWidget* context);
};

// The room a bottom bar takes above the body's end.
constexpr double kScaffoldBottomBarRoom = 64;
// The bar's room in card sheets, whatever the status bar.
constexpr double kScaffoldSheetBarRoom = 68;

struct ScaffoldInsetsInput {
    double topPadding = 0;
    // The bar's preferred height; none without a bar.
    std::optional<double> barHeight = std::nullopt;
    bool cardSheet = false;
    double outerBottomInset = 0;
    bool hasBottomBar = false;
};
struct ScaffoldInsets {
    // How high the bar slot is (the top safe area plus the bar); 0 without a bar or in card sheets.
    double barExtent = 0;
    // What the body is told the bar takes: the body's top padding and its floating-bar inset.
    double barRoom = 0;
    // The bottom inset the body is told.
    double bottomInset = 0;
    bool operator==(const ScaffoldInsets&) const = default;
};
ScaffoldInsets scaffoldInsetsOf(const ScaffoldInsetsInput& input);

// Pads its child down by the app bar's inset and tells it the bar is already cleared.
class AppBarClearance : public QWidget {
    Q_OBJECT
public:
    explicit AppBarClearance(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    QPointer<QWidget> child_;
    class MediaQuery* media_ = nullptr;
    double inset_ = 0;
};

// Scrolls a field that keyboard focus moved to out from under the bar (`barRoom` high from this
// widget's top); a click never scrolls. Only the innermost one handles a focus change.
class FocusClearOfBar : public QWidget {
    Q_OBJECT
public:
    FocusClearOfBar(double barRoom, QWidget* child, QWidget* parent = nullptr);
    ~FocusClearOfBar() override;
    void setBarRoom(double barRoom) { barRoom_ = barRoom; }
    double barRoom() const { return barRoom_; }
    QWidget* child() const { return child_; }
    // The reveal itself (after the frame in normal use).
    void reveal(QWidget* focused);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void onFocusChanged(QWidget* old, QWidget* now);
    double barRoom_;
    QPointer<QWidget> child_;
};

struct VessaScaffoldParams {
    // Normally a ScaffoldBar.
    QWidget* appBar = nullptr;
    QWidget* body = nullptr;
    // Floats at the bottom centre over the body.
    QWidget* bottomBar = nullptr;
    // Under the body, in sheets only.
    QWidget* footer = nullptr;
};

class VessaScaffold : public QWidget {
    Q_OBJECT
public:
    explicit VessaScaffold(const VessaScaffoldParams& params, QWidget* parent = nullptr);
    ~VessaScaffold() override;

    QWidget* appBar() const { return params_.appBar; }
    QWidget* body() const { return params_.body; }
    // Where the body lives (its scopes hang here).
    QWidget* bodyHost() const { return content_; }
    QWidget* barSlot() const { return barHost_; }
    QWidget* bottomBarPresence() const { return foot_; }
    bool hugsContent() const { return hug_; }
    ScaffoldInsets insets() const { return insets_; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void relayout();
    void updateScopes();

    VessaScaffoldParams params_;
    bool card_ = false;
    bool hug_ = false;
    ScaffoldInsets insets_;
    QWidget* surface_ = nullptr;
    // The page frame's body (media data with the bar's extent as top padding).
    QWidget* frameBody_ = nullptr;
    class MediaQuery* bodyMedia_ = nullptr;
    QWidget* content_ = nullptr;
    FocusClearOfBar* focusClear_ = nullptr;
    QWidget* barHost_ = nullptr;
    class MediaQuery* barMedia_ = nullptr;
    QWidget* foot_ = nullptr;
    QWidget* sheetBody_ = nullptr;
    QWidget* sheetHeader_ = nullptr;
    bool relaying_ = false;
};

} // namespace vessa
