#pragma once
// The classic bottom navigation bar of the mobile view: a full-width, 80-high strip of equally wide
// destinations, each a 64 × 32 pill area with the destination's icon and its label below. The
// selected destination's pill grows sideways out of its centre and fades in; the bar keeps no
// selection of its own.
#include "vessa_ui/controls/press_region.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vessa {

class AnimationController;
class IconTheme;
class Text;

struct NavigationDestination {
    // The bar takes it over; an AnimatedGlyph follows the selected state.
    QWidget* icon = nullptr;
    QString label;
};

// One destination: a button for screen readers with the selected state.
class NavigationBarDestination : public PressRegion {
    Q_OBJECT
public:
    NavigationBarDestination(const NavigationDestination& destination, bool selected,
                             std::function<void()> onTap, QWidget* parent = nullptr);
    ~NavigationBarDestination() override;
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The pill's value: 0 hidden, 1 fully grown.
    double pill() const;
    QWidget* icon() const { return icon_; }
    Text* label() const { return label_; }
    KitAccessibleInfo accessibleInfo() const override;

protected:
    bool event(QEvent* event) override;

private:
    class Content;
    void restyle();
    bool selected_;
    QWidget* icon_ = nullptr;
    Text* label_ = nullptr;
    IconTheme* iconTheme_ = nullptr;
    AnimationController* pill_ = nullptr;
    double pillFrom_ = 0, pillTo_ = 0;
};

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    NavigationBar(std::vector<NavigationDestination> destinations, int selectedIndex,
                  std::function<void(int)> onSelected, QWidget* parent = nullptr);
    void setSelectedIndex(int index);
    int selectedIndex() const { return selectedIndex_; }
    NavigationBarDestination* destination(int index) const;
    int count() const { return int(destinations_.size()); }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    std::vector<NavigationBarDestination*> destinations_;
    int selectedIndex_;
};

} // namespace vessa
