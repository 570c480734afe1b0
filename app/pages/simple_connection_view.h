// The Connect screen, the first tab of the home shell: the mascot in the middle is the one button
// that connects and disconnects, the badge under it says what the connection is doing, and the
// current-line and network-speed cards sit below it (beside it on wide pages). It holds no state of
// its own: everything shown is derived from the state container on each change.
#pragma once

#include "app/common/subscription.h"
#include "app/pages/simple_connection_model.h"
#include "vessa_ui/scrolling/scroll_position.h"

#include <QPointer>
#include <QWidget>

#include <array>

namespace vessa {
class PressSurface;
class ScrollView;
class Text;
} // namespace vessa

namespace orbelle {

class ProviderContainer;
class Scaffold;
class SimpleConnectionCard;
class SimpleConnectionControl;
class SimpleNetworkSpeedCard;
class SimplePageFrame;
class SimpleStatusBadge;
class WrenlyMascot;

// Three blocks (membership, mascot stage, content) placed by layoutConnection inside a padding.
class ConnectionLayout : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionLayout(QWidget* parent = nullptr);
    // Takes over the three blocks, in order.
    void setBlocks(QWidget* membership, QWidget* stage, QWidget* content);
    void setMinHeight(double minHeight);
    void setHorizontal(bool horizontal);
    void setPadding(const QMarginsF& padding);
    double minHeight() const { return minHeight_; }
    bool horizontal() const { return horizontal_; }
    // The blocks' places for a width of the whole widget (padding included).
    ConnectionLayoutResult compute(double width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // How many times the blocks were placed (a field set to its value again places nothing).
    int layoutCount() const { return layouts_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void relayout();
    std::array<QWidget*, 3> blocks_{};
    double minHeight_ = 0;
    bool horizontal_ = false;
    QMarginsF padding_;
    int layouts_ = 0;
};

class SimpleConnectionView : public QWidget {
    Q_OBJECT
public:
    explicit SimpleConnectionView(ProviderContainer& container, QWidget* parent = nullptr);
    ~SimpleConnectionView() override;

    Scaffold* scaffold() const { return scaffold_; }
    const SimpleConnectionModel& model() const { return model_; }
    const ConnectionBodyGeometry& geometry() const { return geometry_; }
    WrenlyMascot* mascot() const { return mascot_; }
    vessa::PressSurface* mascotToggle() const { return toggle_; }
    SimpleStatusBadge* statusBadge() const { return badge_; }
    SimpleConnectionCard* lineCard() const { return lineCard_; }
    SimpleNetworkSpeedCard* speedCard() const { return speedCard_; }
    ConnectionLayout* connectionLayout() const { return layout_; }
    // The error line's text; empty when there is none.
    QString errorText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const SimpleConnectionModel& model);
    void applyGeometry(QSizeF constraints);
    void applyPress(const QString& label, std::function<void()> press);
    // The bar's background follows how far the page has scrolled beneath it.
    void followScroll();
    void coverBar();

    ProviderContainer& container_;
    Scaffold* scaffold_ = nullptr;
    SimplePageFrame* frame_ = nullptr;
    vessa::ScrollView* scroll_ = nullptr;
    ConnectionLayout* layout_ = nullptr;
    QWidget* stage_ = nullptr;
    QWidget* stageContent_ = nullptr;
    vessa::PressSurface* toggle_ = nullptr;
    WrenlyMascot* mascot_ = nullptr;
    SimpleStatusBadge* badge_ = nullptr;
    vessa::Text* error_ = nullptr;
    SimpleConnectionCard* lineCard_ = nullptr;
    SimpleNetworkSpeedCard* speedCard_ = nullptr;
    SimpleConnectionControl* control_ = nullptr;
    SimpleConnectionModel model_;
    ConnectionBodyGeometry geometry_;
    QString pressLabel_;
    bool pressOffered_ = false;
    bool painted_ = false;
    QPointer<vessa::ScrollPosition> followed_;
    QMetaObject::Connection followConnection_;
    SubscriptionBag subscriptions_;
};

} // namespace orbelle
