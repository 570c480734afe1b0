#pragma once
// Widgets that show a glyph: a plain icon and one that animates to its filled look when selected.
#include "vessa_ui/controls/glyph.h"

#include <QWidget>

#include <optional>

namespace vessa {

class AnimationController;
class CurvedAnimation;

// A square of the icon size with the glyph painted in its centre. Unset values come from the ambient
// icon theme: colour (times its opacity), size (else 24) and fill (else 0).
class GlyphIcon : public QWidget {
    Q_OBJECT
public:
    explicit GlyphIcon(GlyphPtr glyph = nullptr, QWidget* parent = nullptr);

    const GlyphPtr& glyph() const { return glyph_; }
    void setGlyph(GlyphPtr glyph);
    void setFill(std::optional<double> fill);
    void setIconSize(std::optional<double> size);
    void setColor(std::optional<QColor> color);
    const std::optional<QColor>& color() const { return color_; }

    double effectiveSize() const;
    double effectiveFill() const;
    QColor effectiveColor() const;
    // Mirrored: the glyph follows the text direction and this widget lays out right to left.
    bool isMirrored() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // Extra scale about the centre, for subclasses that pop the icon.
    void setPaintScale(double scale);

private:
    GlyphPtr glyph_;
    std::optional<double> fill_;
    std::optional<double> size_;
    std::optional<QColor> color_;
    double paintScale_ = 1.0;
};

// Fills in over 350 ms when selected, with a short swell; empties again when deselected.
class AnimatedGlyph : public GlyphIcon {
    Q_OBJECT
public:
    explicit AnimatedGlyph(GlyphPtr glyph = nullptr, bool selected = false, QWidget* parent = nullptr);
    ~AnimatedGlyph() override;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // The swell of the running pop: 1 + 0.1 sin(π p) while it runs, else 1.
    double popScale() const;

private:
    void refresh();

    bool selected_;
    AnimationController* fill_;
    CurvedAnimation* curvedFill_;
    AnimationController* pop_;
};

} // namespace vessa
