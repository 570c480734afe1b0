// Messages inside a page's content (beside the controls they concern) and the illustrations the
// app hands to the kit's empty-state view.
#pragma once

#include "vessa_ui/overlays/banner.h"
#include "vessa_ui/shell/null_status.h"

#include <QString>
#include <QWidget>

namespace vessa {
class GlyphIcon;
class Text;
} // namespace vessa

namespace orbelle {

// The level's glyph: info, success, warning or error on the 24-unit grid (the first shape is the
// body, the others details).
vessa::GlyphPtr inlineMessageGlyph(vessa::BannerLevel level);

// The box colours of a level. Info has no fill of its own and takes the highest container surface.
struct InlineMessageColors {
    QColor fill;
    QColor content;
    bool operator==(const InlineMessageColors&) const = default;
};
InlineMessageColors inlineMessageColorsOf(vessa::BannerLevel level, const vessa::ColorScheme& scheme);

// A glyph and a wrapping text on a tinted continuous-corner box (radius 16) as wide as it is given.
class InlineMessage : public QWidget {
    Q_OBJECT
public:
    InlineMessage(const QString& message, vessa::BannerLevel level, QWidget* parent = nullptr);

    const QString& message() const { return message_; }
    vessa::BannerLevel level() const { return level_; }
    void setMessage(const QString& message);
    void setLevel(vessa::BannerLevel level);

    InlineMessageColors colors() const;
    vessa::GlyphIcon* glyphIcon() const { return glyph_; }
    vessa::Text* label() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void relayout();

    QString message_;
    vessa::BannerLevel level_;
    vessa::GlyphIcon* glyph_;
    vessa::Text* label_;
};

// The empty-state pictures of the app's screens.
enum class NullStatusIllustration { data, permission, camera, error };

vessa::GlyphPtr nullStatusGlyph(NullStatusIllustration illustration);
// Only the error picture is drawn in the kit's error style.
constexpr bool isErrorIllustration(NullStatusIllustration illustration) {
    return illustration == NullStatusIllustration::error;
}
// The value as the kit's illustration interface (one shared object per value).
vessa::IllustrationPtr illustrationOf(NullStatusIllustration illustration);

} // namespace orbelle
