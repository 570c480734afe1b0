/*
 * Provides the colour mixing, styled labels and simple layouts that the Store widgets are put
 * together from. The main piece is a layout that breaks its items into runs. One routine does its
 * arithmetic both for measuring the height at a width and for placing the items, so the height
 * asked for and the space used follow the same rules. Callers get that layout ready-made on a
 * plain widget, or a vertical column with explicit margins.
 */
#include "app/features/store_layout_parts.h"
#include "app/widgets/size_policy.h"

#include "app/common/string_utils.h"

#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace orbelle {

// Scales the alpha the colour already has instead of replacing it: 0.5 at opacity 0.4 becomes 0.2.
QColor storeAlpha(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// Mixes each channel linearly: white over black at 0.25 gives 0.25 in red, green and blue. The
// alpha of the upper colour plays no part.
QColor storeBlend(const QColor& base, const QColor& over, double opacity) {
    const double a = opacity;
    return QColor::fromRgbF(float(base.redF() * (1 - a) + over.redF() * a),
                            float(base.greenF() * (1 - a) + over.greenF() * a),
                            float(base.blueF() * (1 - a) + over.blueF() * a), base.alphaF());
}

QColor storeRaisedColor(const QWidget* context) {
    return vessa::colorOf(vessa::raisedSurfaceLevel(context), vessa::colorScheme(context));
}

// The context only supplies the style. The label has no parent until a layout or the caller gives
// it one.
vessa::Text* storeLabel(const QString& text, StoreText role, const QWidget* context, bool muted,
                        bool strong) {
    auto* label = new vessa::Text(text);
    label->setStyle(storeTextStyle(role, context, muted, strong));
    return label;
}

namespace {

// Children in runs that wrap: `spacing` between items of a run, `runSpacing` between runs; each run
// centred vertically, its items at the start or spread apart to both ends.
class StoreWrapLayout final : public QLayout {
public:
    StoreWrapLayout(QWidget* parent, int spacing, int runSpacing, bool spread)
        : QLayout(parent), spacing_(spacing), runSpacing_(runSpacing), spread_(spread) {
        setContentsMargins(0, 0, 0, 0);
    }
    // Taking the first item until none is left frees the layout items, which this class owns; the
    // widgets they refer to belong to their parent widget.
    ~StoreWrapLayout() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    // Qt walks a layout by raising the index until it gets null, so an index out of range must be
    // answered and not treated as an error.
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
    }
    // The item leaves the list without being deleted; from here on the caller owns it.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = items_[std::size_t(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false); }
    // The preferred size puts everything in a single run: widths 80 and 50 with a spacing of 10
    // ask for 140. Hidden items add neither width nor spacing.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize s = item->sizeHint();
            w += s.width() + (w ? spacing_ : 0);
            h = std::max(h, s.height());
        }
        return {w, h};
    }
    // The narrowest width is that of the widest single item, since the others can wrap below it.
    // The height is then measured at that width, with at least 1 so that an empty layout is not
    // measured at zero.
    QSize minimumSize() const override {
        int w = 0;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) w = std::max(w, item->minimumSize().width());
        return {w, heightForWidth(std::max(w, 1))};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }

private:
    // The height of the runs at the rectangle's width; places the items when `apply`.
    int place(const QRect& rect, bool apply) const {
        const int width = rect.width();
        std::vector<std::vector<std::pair<QLayoutItem*, QSize>>> runs(1);
        int x = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            QSize s = item->sizeHint();
            // An item wider than the rectangle is cut to its width first; its height is asked for
            // afterwards because wrapped text grows taller when narrowed.
            s.setWidth(std::min(s.width(), width));
            if (item->hasHeightForWidth()) s.setHeight(item->heightForWidth(s.width()));
            // The first item of a run is always accepted, so no run is left empty by an item that
            // is too wide. At width 200 and spacing 10, items of 90, 90 and 60 give 190 for the
            // first two; the third would reach 260 and starts a new run.
            if (!runs.back().empty() && x + spacing_ + s.width() > width) {
                runs.emplace_back();
                x = 0;
            }
            x += (runs.back().empty() ? 0 : spacing_) + s.width();
            runs.back().push_back({item, s});
        }
        int y = rect.y();
        bool first = true;
        for (const auto& run : runs) {
            // The list starts with one empty run, which remains when nothing is visible; skipping
            // it gives a height of 0.
            if (run.empty()) continue;
            if (!first) y += runSpacing_;
            first = false;
            int height = 0, used = 0;
            for (const auto& [item, s] : run) {
                height = std::max(height, s.height());
                used += s.width();
            }
            const int gaps = int(run.size()) - 1;
            // Spare width is shared among the gaps. Two items of 90 in a width of 200 with spacing
            // 10 leave 10, so the gap becomes 20 and the second item ends exactly at the right
            // edge. A lone item has no gaps and stays at the start.
            const int free = std::max(0, width - used - gaps * spacing_);
            const double gap = spread_ && gaps > 0 ? spacing_ + double(free) / gaps : spacing_;
            // Kept as a fraction and cut to whole pixels only when an item is placed, so rounding
            // does not add up along the run.
            double left = rect.x();
            if (apply)
                for (const auto& [item, s] : run) {
                    // Shorter items are centred in the run: one of height 20 in a run of 40 sits
                    // 10 pixels down.
                    item->setGeometry(QRect(int(left), y + (height - s.height()) / 2, s.width(), s.height()));
                    left += s.width() + gap;
                }
            y += height;
        }
        return y - rect.y();
    }

    std::vector<QLayoutItem*> items_;
    int spacing_;
    int runSpacing_;
    bool spread_;
};

} // namespace

QWidget* storeWrap(const std::vector<QWidget*>& children, int spacing, int runSpacing, bool spread) {
    auto* box = new QWidget();
    // The layout is installed on the box, so each child added below becomes the box's child and is
    // destroyed with it.
    auto* wrap = new StoreWrapLayout(box, spacing, runSpacing, spread);
    for (QWidget* child : children)
        wrap->addWidget(child);
    box->setSizePolicy(heightForWidthPolicy());
    return box;
}

QVBoxLayout* storeColumn(QWidget* box, int spacing, QMargins margins) {
    auto* column = new QVBoxLayout(box);
    // Set even when they are zero, because Qt would otherwise take the margins from the widget
    // style.
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

} // namespace orbelle
