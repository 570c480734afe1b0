/*
 * Draws one selectable row that offers a billing period of a plan: a radio mark, the period with
 * its optional tag and plan name, an optional info button, and the price with an optional note.
 * The constructor builds that content first, then wraps it in a press surface coloured by
 * fillColor and borderColor. Two flags steer the row: selected sets the colours, while restricted
 * withholds the tap and the filled mark and adds the info button. The params move into the member
 * before anything else, because the colour methods read them there.
 */
#include "app/common/string_utils.h"
#include "app/features/store_layout_parts.h"
#include "app/features/store_layout_widgets.h"

#include "app/common/async_utils.h"
#include "app/common/task_guard.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/services/dialogs.h"
#include "app/widgets/named_box.h"

#include "vessa_ui/controls/button.h"
#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/press_surface.h"
#include "vessa_ui/foundation/kit_accessible.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/app_shape.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/surface_level.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace orbelle {

namespace {

// Built once, on the first call; later calls share the same glyph. It is an "i" in a circle of
// radius 9 around (12, 12): the stem runs from y 10.8 to 16.6 and the dot sits above it at y 7.6.
vessa::GlyphPtr storeInfoGlyph() {
    static const vessa::GlyphPtr glyph = vessa::glyphOf(
        {std::make_shared<vessa::GlyphCircle>(vessa::GlyphRole::body, 12, 12, 9),
         std::make_shared<vessa::GlyphPolyline>(
             vessa::GlyphRole::line, std::vector<vessa::GlyphVertex>{{12, 10.8}, {12, 16.6}}, false),
         std::make_shared<vessa::GlyphCircle>(vessa::GlyphRole::line, 12, 7.6, 1.1, true)});
    return glyph;
}

// The radio mark: a 17 px ring with a filled centre when marked. Decoration only: the row says it.
class StoreChoiceMark final : public QWidget, public vessa::KitAccessible {
public:
    explicit StoreChoiceMark(bool selected) : selected_(selected) {
        setObjectName("store-radio-mark");
        setFixedSize(17, 17);
        // Presses on the mark go to the widget under it, so the mark belongs to the row's press
        // area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        vessa::installKitAccessibility();
    }
    vessa::KitAccessibleInfo accessibleInfo() const override {
        return {.role = QAccessible::NoRole, .enabled = false};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const vessa::ColorScheme& scheme = vessa::colorScheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(selected_ ? scheme.primary : scheme.onSurfaceVariant, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset makes room for the 1 px stroke: the ring covers 0 to 17 on both
        // axes, the whole fixed size, without being clipped.
        p.drawEllipse(QRectF(0.5, 0.5, 16, 16));
        if (!selected_) return;
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawEllipse(QRectF(4, 4, 9, 9)); // inside the 1 px ring and 3 px padding
    }

private:
    bool selected_;
};

// A pill around the tag text.
class StoreTagPill final : public QWidget {
public:
    StoreTagPill(vessa::Text* text, QColor fill) : fill_(fill) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(6, 3, 6, 3);
        row->addWidget(text);
        // Keeps the pill at its size hint, the text plus 6 px at the sides and 3 px above and
        // below, when the container has room to spare.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawPath(vessa::roundedSuperellipsePath(QRectF(rect()), vessa::AppRadius::all(6)));
    }

private:
    QColor fill_;
};

} // namespace

// ---- period row ----

StorePeriodChoice::StorePeriodChoice(StorePeriodChoiceParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName(params_.key);
    const AppLocalizations& l10n = currentAppLocalizations();
    const vessa::ColorScheme& scheme = vessa::colorScheme(this);
    // A restricted row gets neither the dot nor the surface's selected state, even when it is the
    // selected one. The colours test params_.selected alone, so such a row still shows the
    // selected tint and border.
    const bool marked = params_.selected && !params_.restricted;
    const StoreOffer& offer = params_.offer;

    auto [content, row] = layoutBox<QHBoxLayout>(nullptr, {}, 12);
    row->addWidget(new StoreChoiceMark(marked), 0, Qt::AlignVCenter);

    auto* start = new QWidget();
    auto* startColumn = storeColumn(start, 0);
    const QString period = qs(label(offer.period));
    std::vector<QWidget*> heading{storeLabel(period, StoreText::body, this)};
    // An offer without a tag leaves tag_ unset; tag() and the accessible name below both test for
    // that.
    if (const std::optional<std::string> tag = storeOfferTag(l10n, params_.best, offer.period)) {
        tag_ = storeLabel(qs(*tag), StoreText::tag, this, true);
        tag_->setObjectName("store-offer-tag");
        // The pill lies on the row's own fill, so its level follows the selected flag just as that
        // fill does.
        const vessa::SurfaceLevel level =
            params_.selected ? vessa::SurfaceLevel::page : vessa::SurfaceLevel::block;
        heading.push_back(new StoreTagPill(tag_, vessa::colorOf(level, scheme)));
    }
    startColumn->addWidget(storeWrap(heading, 8, 4, false));
    if (params_.showPlanName)
        startColumn->addWidget(storeLabel(qs(offer.plan.name), StoreText::caption, this, true));
    // The factors 3 here and 2 for the price column divide what the mark, the info button and the
    // 12 px gaps leave over: 300 px become 180 and 120 as long as both contents fit.
    row->addWidget(start, 3, Qt::AlignVCenter);

    if (params_.restricted) {
        info_ = new vessa::IconButton(
            {.onPressed =
                 [] {
                     // Looked up at the press, not when the row is built, so the callback needs no
                     // reference to the row or its texts.
                     const AppLocalizations& t = currentAppLocalizations();
                     // The strings are passed as by-value parameters because those live in the
                     // coroutine frame. The lambda object is a temporary, so strings captured in
                     // it could be gone by the time the task resumes after the alert.
                     detachFor(TaskGuard::process(), [](QString message, QString title) -> QCoro::Task<void> {
                         auto shown = dialogs().showAlert(message, title);
                         co_await std::move(shown);
                     }(qs(t.storeRestricted()), qs(t.storeSelectPeriod())));
                 },
             .icon = storeInfoGlyph(),
             .tooltip = qs(l10n.storeRestricted())});
        info_->setObjectName("store-restricted-info");
        row->addWidget(info_, 0, Qt::AlignVCenter);
    }

    auto* end = new QWidget();
    auto* endColumn = storeColumn(end, 3);
    vessa::Text* price =
        storeLabel(qs(formatPlatformPrice(offer.price())), StoreText::price, this, false, true);
    price->setObjectName("store-offer-price");
    price->setTextAlign(vessa::TextAlign::end);
    endColumn->addWidget(price);
    if (const std::optional<std::string> note = storeMonthlyNote(l10n, offer)) {
        vessa::Text* noteText = storeLabel(qs(*note), StoreText::periodNote, this, true);
        noteText->setObjectName("store-offer-note");
        noteText->setTextAlign(vessa::TextAlign::end);
        endColumn->addWidget(noteText);
    }
    row->addWidget(end, 2, Qt::AlignVCenter);

    // The paddings go with the minimum heights below: 67 less twice 10 and 73 less twice 13 both
    // come to 47. Change a padding and its height together to keep the two sizes in step.
    const double padX = params_.compact ? 12 : 15;
    const double padY = params_.compact ? 10 : 13;
    vessa::PressSurfaceParams surface;
    surface.fill = fillColor();
    surface.shape = vessa::AppShape::all(15);
    surface.look = vessa::PressLook::ink;
    surface.side =
        vessa::BorderSide{borderColor(), 1, vessa::BorderStyle::solid, vessa::BorderSide::strokeAlignInside};
    surface.padding = QMarginsF(padX, padY, padX, padY);
    surface.minimum = {0, vessa::BoxConstraints::infinity, params_.compact ? 67.0 : 73.0,
                       vessa::BoxConstraints::infinity};
    surface.selected = marked;
    surface.childFills = true;
    // Without this callback onTap cannot run from a restricted row; its info button explains the
    // restriction instead.
    if (!params_.restricted) surface.onPressed = params_.onTap;
    surface_ = new vessa::PressSurface(surface);
    surface_->setChild(content);
    surface_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Joins period, tag and price with commas, and leaves out the tag with its comma when there is
    // none. The plan name and the monthly note are not part of the name.
    surface_->setAccessibleName(period + (tag_ ? ", " + tag_->text() : QString()) + ", " + price->text());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface_);
}

std::optional<QString> StorePeriodChoice::tag() const {
    if (!tag_) return std::nullopt;
    return tag_->text();
}

// Both states start from the raised colour; a selected row blends the primary colour into it at
// 0.07.
QColor StorePeriodChoice::fillColor() const {
    const QColor raised = storeRaisedColor(this);
    if (!params_.selected) return raised;
    return storeBlend(raised, vessa::colorScheme(this).primary, 0.07);
}

// Selection changes the colour but not the 1 px width, so it does not shift the content.
QColor StorePeriodChoice::borderColor() const {
    return params_.selected ? vessa::colorScheme(this).primary : storeLineColor(this);
}

} // namespace orbelle
