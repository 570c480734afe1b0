/*
 * Captures what lies behind glass panes, blurs it on the CPU and hands each pane its share before
 * the window paints. The window's UpdateRequest event starts a capture, which gathers the panes
 * under the host, places them, sorts them into levels and then handles one level at a time. For
 * each pane a replay walk redraws the widgets behind it, and the pictures are packed into bands by
 * blur sigma and blurred in a shared atlas. Lower levels are published before higher ones are
 * replayed, so order matters throughout. The previous capture is remembered so that unchanged
 * bands skip the blur. Fade and veil wrappers register themselves, so that the walk can enter them
 * instead of drawing them whole.
 */
#include "vessa_ui/effects/liquid_glass_host.h"

#include "vessa_ui/effects/liquid_glass_blur.h"
#include "vessa_ui/effects/liquid_glass_layer.h"
#include "vessa_ui/foundation/animation.h"
#include "vessa_ui/foundation/single_child.h"

#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace vessa {

// The host's memory of its last capture, one entry per capture level.
class LiquidGlassHostCapture {
public:
    // Equality decides whether a blurred result may be used again. It compares pixels as well as
    // the key, because the same raw pixels under another sigma or placement need another result.
    // The rect counts too, so a band that moved within the atlas is blurred anew.
    struct Band {
        QRect rect;
        std::vector<double> key;
        QImage raw;
        bool operator==(const Band& other) const {
            return rect == other.rect && key == other.key && raw == other.raw;
        }
    };
    // The bands keep the unblurred pictures and the atlas the blurred ones. Both are replaced
    // together, so a band's rect also locates its blurred pixels in the atlas.
    struct Level {
        std::vector<Band> bands;
        QImage atlas;
    };
    std::vector<Level> levels;
    // Raw pointers, not owned. Panes can die between captures, so pruneDeadPanes() has to run
    // before these are dereferenced.
    std::unordered_set<LiquidGlassLayer*> panes;
};

namespace {

// Fade effects are left out because the replay applies their alpha itself. A disabled effect does
// not count either.
bool glassIsOffscreenRoot(const QWidget* w) {
    const QGraphicsEffect* effect = w->graphicsEffect();
    return effect && effect->isEnabled() && !qobject_cast<const LiquidGlassFadeEffect*>(effect);
}

int glassFadeAlpha(const QWidget* w) {
    if (auto* fade = qobject_cast<const LiquidGlassFade*>(w)) return fade->alpha();
    return 255;
}

// Source-over for colours that are not premultiplied, hence the division by the resulting alpha.
// White at alpha 0.5 over black at 0.5 gives alpha 0.5 + 0.5 * 0.5 = 0.75 and a channel value of
// 0.5 / 0.75, about 0.67. The early return for zero alpha avoids dividing by zero.
QColor glassOver(const QColor& top, const QColor& below) {
    const double ta = top.alphaF(), ba = below.alphaF();
    const double a = ta + ba * (1 - ta);
    if (a <= 0) return QColor(0, 0, 0, 0);
    auto mix = [&](double t, double b) { return float((t * ta + b * ba * (1 - ta)) / a); };
    return QColor::fromRgbF(mix(top.redF(), below.redF()), mix(top.greenF(), below.greenF()),
                            mix(top.blueF(), below.blueF()), float(a));
}

// One pane's backdrop to capture (a clear capture, or the haze companion of one).
struct GlassRecord {
    LiquidGlassLayer* layer = nullptr;
    LiquidGlassStyle style;
    QTransform transform;
    // The innermost widget around the pane that has a foreign effect, or the host if there is
    // none. The replay starts here.
    QWidget* root = nullptr;
    // Maps the coordinates of the root's parent to the host, not those of the root, because
    // visit() adds the root's own position.
    QTransform rootTransform;
    // Runs from the host down to the pane's owner, both included.
    std::vector<const QWidget*> ancestors;
    bool hazePass = false;
    // The pane's bounds in host coordinates. Levels compare this with the reach of later panes.
    QRectF device;
    QRectF reach;
    int level = 0;
    LiquidGlassPlacement placement;
    QRect slot;
    QColor veil = QColor(0, 0, 0, 0);
    QImage raw;
    // Index of the haze record in the run's list, or -1 for none. It is valid as long as that list
    // keeps its order.
    int companion = -1;

    bool hasAncestor(const QWidget* w) const {
        return std::find(ancestors.begin(), ancestors.end(), w) != ancestors.end();
    }
};

// Re-draws what lies behind one record into its capture image: the widget tree in paint order,
// from the record's offscreen root, up to the record's own pane.
class GlassReplayWalk {
public:
    GlassReplayWalk(LiquidGlassHost* host, GlassRecord& record, int generation,
                    const std::unordered_set<const QWidget*>& path)
        : host_(host), record_(record), path_(path) {
        replay_.target = record.layer;
        replay_.generation = generation;
    }

    // Fills the record's raw picture and veil colour. The record must have been placed already,
    // since the size, the scale and the origin come from its placement.
    void run() {
        const QSize size = record_.placement.size;
        // A size of at least one pixel each way keeps the image valid for the painter.
        QImage scratch(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        scratch.fill(Qt::transparent);
        replay_.scratch = &scratch;
        {
            QPainter p(&scratch);
            painter_ = &p;
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            const double q = record_.placement.q;
            // Later calls act first on a point: the root transform leads to host coordinates, then
            // the capture's corner is subtracted, then q scales. With q = 0.5 and a left edge at
            // 40, host x = 60 lands at (60 - 40) * 0.5 = 10.
            p.scale(q, q);
            p.translate(-record_.placement.rect.topLeft());
            p.setTransform(record_.rootTransform, true);
            // The replay is global state while widgets render, so the earlier one is put back
            // afterwards.
            LiquidGlassReplay* previous = liquidGlassActiveReplay();
            setLiquidGlassActiveReplay(&replay_);
            // The host's own painting is not replayed; its children are the start. Another root
            // goes through visit(), which needs its position and clip.
            if (record_.root == host_)
                visitChildren(host_, QTransform());
            else
                visit(record_.root, true, record_.rootTransform);
            setLiquidGlassActiveReplay(previous);
        }
        // A veil still pending at the end is not in the pixels but travels beside them as a
        // colour. The painter's block has closed by now, so the scratch image can be moved away.
        record_.veil = replay_.stopped ? replay_.veilAtStop : replay_.pending;
        record_.raw = replay_.stopped ? std::move(replay_.snapshot) : std::move(scratch);
    }

private:
    struct Entered {
        QRectF clip; // host coordinates
        bool effect;
    };

    // Keeps the picture as it stands, with a deep copy because the painter is still open on the
    // scratch image. The pending veil is saved as a colour and not painted in. A second call
    // changes nothing.
    void stop() {
        if (replay_.stopped) return;
        replay_.snapshot = replay_.scratch->copy();
        replay_.veilAtStop = replay_.pending;
        replay_.stopped = true;
    }

    // Shifts a picture drawn at the host-space origin M so it lands on a whole capture pixel.
    QPointF snap(const QTransform& m) const {
        // Rotated, sheared or perspective transforms get no shift, as no single offset would align
        // them. Otherwise the rounding error is turned back into local units: with q = 1.5, scale
        // 1 and dx = 10.3, 15.45 rounds to 15, so the shift is -0.45 / 1.5 = -0.3.
        if (m.m12() != 0 || m.m21() != 0 || m.m13() != 0 || m.m23() != 0) return {};
        const double q = record_.placement.q;
        const double dx = m.m11() != 0 ? (std::round(m.dx() * q) - m.dx() * q) / (q * m.m11()) : 0;
        const double dy = m.m22() != 0 ? (std::round(m.dy() * q) - m.dy() * q) / (q * m.m22()) : 0;
        return {dx, dy};
    }

    // The part of the widget that the capture can see, in the widget's coordinates. It is rounded
    // outwards with one more pixel around it for smoothing and the snap shift, then cut to the
    // widget. An empty region tells callers to draw nothing.
    QRegion regionIn(const QWidget* w, const QTransform& m) const {
        const QRectF local = m.inverted().mapRect(record_.placement.rect);
        return QRegion(local.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(w->rect()));
    }

    void flushPending() {
        // Zero alpha stands for no pending veil. The colour is reset after painting so that the
        // next widget does not lay it down a second time.
        if (replay_.pending.alpha() == 0) return;
        painter_->save();
        painter_->resetTransform();
        painter_->fillRect(QRectF(replay_.scratch->rect()), replay_.pending);
        painter_->restore();
        replay_.pending = QColor(0, 0, 0, 0);
    }

    // A veil can be carried as one flat colour if it covers the whole capture without rotation,
    // and nothing entered on the way down clips or fades it there. The veil itself is already on
    // the entered stack when this runs. When the test fails, the veil is drawn like an ordinary
    // widget.
    bool veilLiesEvenly(const QWidget* veil, const QTransform& m) const {
        const QRectF& rect = record_.placement.rect;
        if (m.m12() != 0 || m.m21() != 0 || m.m13() != 0 || m.m23() != 0) return false;
        if (!m.mapRect(QRectF(veil->rect())).contains(rect)) return false;
        return std::all_of(entered_.begin(), entered_.end(),
                           [&](const Entered& e) { return !e.effect && e.clip.contains(rect); });
    }

    // The widget's own painting, its children not included. A pending veil colour is laid down
    // first, except before the record's own pane, which takes it as its veil.
    void renderOwn(QWidget* w, const QTransform& m) {
        const QRegion region = regionIn(w, m);
        if (region.isEmpty()) return;
        if (w != record_.layer->owner()) flushPending();
        const QPointF shift = snap(m);
        painter_->save();
        painter_->translate(shift);
        // render() puts the region's top-left at the target offset.
        w->render(painter_, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
        painter_->restore();
    }

    // A subtree holding no pane, veil or fade, drawn in one go.
    void renderTree(QWidget* w, const QTransform& m) {
        const QRegion region = regionIn(w, m);
        if (region.isEmpty()) return;
        flushPending();
        painter_->save();
        // The painter still stands in the parent's coordinates here, so the position is added.
        // renderOwn() needs no such step, as visit() has moved the painter by then.
        painter_->translate(QPointF(w->pos()) + snap(m));
        if (glassIsOffscreenRoot(w)) {
            // Qt renders a widget with an effect only through its own grab.
            const QRect area = region.boundingRect();
            const QPixmap picture = w->grab(area);
            painter_->drawPixmap(QPointF(area.topLeft()), picture);
        } else {
            w->render(painter_, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        }
        painter_->restore();
    }

    void visitChildren(QWidget* w, const QTransform& m) {
        // Qt keeps children in stacking order, bottom first, so this loop follows the paint order.
        for (QObject* object : w->children()) {
            if (replay_.stopped) return;
            auto* c = qobject_cast<QWidget*>(object);
            if (!c || c->isWindow() || c->isHidden()) continue;
            // Widgets on the path hold a pane, fade or veil somewhere and are entered one by one.
            // Others are drawn whole, and skipped if they miss the capture.
            if (path_.contains(c)) {
                visit(c, false, m);
                continue;
            }
            const QTransform cm = QTransform::fromTranslate(c->x(), c->y()) * m;
            if (!cm.mapRect(QRectF(c->rect())).intersects(record_.placement.rect)) continue;
            renderTree(c, cm);
        }
    }

    // Replays one widget on the path: sets up its position, clip and opacity, paints it, then goes
    // on to its children. The painter's save and the entered stack must stay paired on each way
    // out.
    void visit(QWidget* w, bool isRoot, const QTransform& parent) {
        if (replay_.stopped) return;
        const QTransform m = QTransform::fromTranslate(w->x(), w->y()) * parent;
        const QRectF clip = m.mapRect(QRectF(w->rect()));
        const int alpha = glassFadeAlpha(w);
        // Ancestors of the pane are entered even when fully faded or outside the capture, because
        // the walk must get through them to reach the pane and stop.
        if (!isRoot && !record_.hasAncestor(w)) {
            if (alpha == 0 || !clip.intersects(record_.placement.rect)) return;
        }
        painter_->save();
        painter_->translate(w->pos());
        painter_->setClipRect(QRectF(w->rect()), Qt::IntersectClip);
        // A root's own fade is not applied, in line with its effect being left out of the capture.
        const bool faded = !isRoot && alpha < 255;
        if (faded) painter_->setOpacity(painter_->opacity() * alpha / 255.0);
        // Pushed before the veil test below, so that the veil's own clip is tested as well.
        entered_.push_back({clip, faded});
        auto* veil = qobject_cast<LiquidGlassVeil*>(w);
        if (isRoot || qobject_cast<LiquidGlassFade*>(w)) {
            // A fade paints nothing itself; the own painting of an offscreen root is only reachable
            // through its effect, which the capture must not apply.
        } else if (veil && veil->color() && veil->color()->alpha() > 0 && veilLiesEvenly(w, m)) {
            replay_.pending =
                replay_.pending.alpha() == 0 ? *veil->color() : glassOver(*veil->color(), replay_.pending);
        } else if (glassIsOffscreenRoot(w)) {
            // renderTree() does its own positioning, so the setup made above is undone first. The
            // pane cannot be inside this subtree, because its innermost offscreen root is where
            // the walk began.
            painter_->restore();
            entered_.pop_back();
            renderTree(w, m);
            return;
        } else {
            renderOwn(w, m);
        }
        // The owner's children lie in front of its glass, so the picture is taken before them.
        // visitChildren() then returns at its first check, while the restore calls up the tree
        // still run.
        if (w == record_.layer->owner()) stop();
        visitChildren(w, m);
        painter_->restore();
        entered_.pop_back();
    }

    LiquidGlassHost* host_;
    GlassRecord& record_;
    const std::unordered_set<const QWidget*>& path_;
    LiquidGlassReplay replay_;
    QPainter* painter_ = nullptr;
    std::vector<Entered> entered_;
};

// One capture of one host.
class GlassCaptureRun {
public:
    GlassCaptureRun(LiquidGlassHost* host, LiquidGlassHostCapture& memory, int generation, double dpr,
                    LiquidGlassQuality quality)
        : host_(host), memory_(memory), generation_(generation), dpr_(dpr), quality_(quality),
          hostRect_(QRectF(host->rect())) {}

    // The steps depend on each other: placing needs the gathered style and transform, levels need
    // the reach found by placing, and capturing needs the levels.
    void run() {
        gather();
        // Panes of the previous capture that are gone give up what they were handed.
        std::unordered_set<LiquidGlassLayer*> found;
        for (const GlassRecord& r : records_)
            found.insert(r.layer);
        for (LiquidGlassLayer* layer : memory_.panes)
            if (!found.contains(layer)) layer->dropCaptured();
        memory_.panes = std::move(found);
        place();
        assignLevels();
        int levels = 0;
        for (const GlassRecord& r : records_)
            if (!r.hazePass) levels = std::max(levels, r.level + 1);
        // Going upwards matters: the replay for a higher level draws the panes below it, which
        // have received their pictures from this capture by then.
        for (int level = 0; level < levels; ++level)
            captureLevel(level);
        // Drops the memory of levels that are no longer in use, which is all of them when no pane
        // was placed.
        memory_.levels.resize(std::size_t(levels));
    }

private:
    void gather() {
        for (LiquidGlassLayer* layer : LiquidGlassLayer::all()) {
            QWidget* owner = layer->owner();
            if (owner != host_ && !host_->isAncestorOf(owner)) continue;
            byOwner_[owner].push_back(layer);
            addPath(owner);
        }
        for (QWidget* wrapper : liquidGlassWrappers())
            if (host_->isAncestorOf(wrapper)) addPath(wrapper);
        // Panes of one owner share a widget, so the tree gives them no order; their paint serial
        // does.
        for (auto& [owner, layers] : byOwner_)
            std::sort(layers.begin(), layers.end(), [](const LiquidGlassLayer* a, const LiquidGlassLayer* b) {
                return a->paintSerial < b->paintSerial;
            });
        std::vector<const QWidget*> stack;
        walk(host_, QTransform(), host_, QTransform(), stack);
    }

    // Marks the widgets from w up to the host, the host not included. Meeting a marked widget ends
    // the climb, since its ancestors were marked along with it.
    void addPath(QWidget* w) {
        for (QWidget* x = w; x && x != host_; x = x->parentWidget())
            if (!path_.insert(x).second) break;
    }

    // Visits the tree parent first and in stacking order, so records come out in paint order.
    // assignLevels() relies on that.
    void walk(QWidget* w, const QTransform& toHost, QWidget* root, const QTransform& rootTransform,
              std::vector<const QWidget*>& stack) {
        stack.push_back(w);
        if (auto it = byOwner_.find(w); it != byOwner_.end()) {
            for (LiquidGlassLayer* layer : it->second) {
                GlassRecord r;
                r.layer = layer;
                // Qt applies the left transform first: pane to owner, then owner to host.
                r.transform = layer->paintTransform * toHost;
                r.style = liquidGlassEffectiveStyle(layer->style, quality_, layer->steadyFrost,
                                                    liquidGlassScaleOf(r.transform));
                r.root = root;
                r.rootTransform = rootTransform;
                r.ancestors = stack;
                r.device = r.transform.mapRect(layer->bounds);
                records_.push_back(std::move(r));
            }
        }
        for (QObject* object : w->children()) {
            auto* c = qobject_cast<QWidget*>(object);
            if (!c || c->isWindow() || c->isHidden() || !path_.contains(c)) continue;
            const QTransform ct = QTransform::fromTranslate(c->x(), c->y()) * toHost;
            // An offscreen child becomes the root for the panes inside it. It passes on its
            // parent's transform, as the replay adds the child's position again.
            if (glassIsOffscreenRoot(c))
                walk(c, ct, c, toHost, stack);
            else
                walk(c, ct, root, rootTransform, stack);
        }
        stack.pop_back();
    }

    // Fills in the placement and reach, and returns false when the pane gets no place. The clear
    // and haze passes differ in their blur and each keep a placement memory of their own.
    bool placeRecord(GlassRecord& r) {
        LiquidGlassLayer* layer = r.layer;
        LiquidGlassPlacementInput in;
        in.blur = r.hazePass ? r.style.hazeBlur : r.style.blur;
        in.softness = r.style.softness;
        in.refraction = r.style.refraction;
        in.spread = r.style.spread;
        in.transform = r.transform;
        in.device = r.device;
        if (layer->hold) in.hold = r.transform.mapRect(*layer->hold);
        in.hostRect = hostRect_;
        in.devicePixelRatio = dpr_;
        // Without a shader program the held frost cap does not apply.
        auto result = placeLiquidGlass(in, r.hazePass ? layer->hazeMemory : layer->clearMemory);
        r.placement = result.placement;
        r.reach = result.reach;
        return result.placed;
    }

    void place() {
        std::vector<GlassRecord> placed;
        for (GlassRecord& r : records_) {
            if (!placeRecord(r)) {
                // A pane without a place is still stamped with this generation, and lets go of
                // what an earlier capture gave it.
                r.layer->stamp = generation_;
                r.layer->dropCaptured();
                continue;
            }
            // Read before the record is moved from on the next line.
            const bool haze = r.style.haze > 0;
            placed.push_back(std::move(r));
            if (haze) {
                // Copied from the placed record while its companion is still -1, so a haze record
                // never points to another.
                GlassRecord c = placed.back();
                c.hazePass = true;
                if (placeRecord(c)) {
                    // The list's size before the push is the index the companion will get: a clear
                    // record at 4 makes the size 5, and the haze lands at 5. If the haze cannot be
                    // placed, the clear record keeps -1.
                    placed.back().companion = int(placed.size());
                    placed.push_back(std::move(c));
                }
            }
        }
        records_ = std::move(placed);
    }

    // A pane's level is one above the highest earlier pane that it can see within its reach. If B
    // overlaps A and C overlaps B, they get 0, 1 and 2, while a pane apart from them gets 0. A
    // haze record takes the level of its clear one.
    void assignLevels() {
        for (std::size_t b = 0; b < records_.size(); ++b) {
            GlassRecord& rb = records_[b];
            if (rb.hazePass) continue;
            int level = 0;
            for (std::size_t a = 0; a < b; ++a) {
                const GlassRecord& ra = records_[a];
                if (ra.hazePass || !ra.device.intersects(rb.reach)) continue;
                // A replay that starts at an offscreen root never draws panes outside that root,
                // so they do not raise the level.
                if (rb.root != host_ && !ra.hasAncestor(rb.root)) continue;
                // Panes of the same group do not stack on each other, even when they overlap.
                if (ra.layer->group && ra.layer->group == rb.layer->group) continue;
                level = std::max(level, ra.level + 1);
            }
            rb.level = level;
            if (rb.companion >= 0) records_[std::size_t(rb.companion)].level = level;
        }
    }

    void captureLevel(int level) {
        // Indexes into the records. Positions in this list match the layout's slots, and the
        // layout's band members are positions in it too, hence the double lookup below.
        std::vector<int> members;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            const GlassRecord& r = records_[i];
            if (r.hazePass || r.level != level) continue;
            members.push_back(int(i));
            if (r.companion >= 0) members.push_back(r.companion);
        }
        std::vector<double> sigmas;
        std::vector<QSize> sizes;
        for (int m : members) {
            sigmas.push_back(records_[std::size_t(m)].placement.sigma);
            sizes.push_back(records_[std::size_t(m)].placement.size);
        }
        const LiquidGlassBandLayout layout = layoutLiquidGlassBands(sigmas, sizes);
        for (std::size_t i = 0; i < members.size(); ++i) {
            GlassRecord& r = records_[std::size_t(members[i])];
            r.slot = layout.slots[i];
            GlassReplayWalk(host_, r, generation_, path_).run();
        }
        // The raw bands and their keys.
        std::vector<LiquidGlassHostCapture::Band> bands;
        for (const auto& band : layout.bands) {
            LiquidGlassHostCapture::Band entry;
            entry.rect = band.rect;
            // Along with the pixels, the key holds what shaped them: sigma and size, then for each
            // member its slot relative to the band, its capture rect and its root's transform.
            entry.key = {band.sigma, double(band.rect.width()), double(band.rect.height())};
            entry.raw = QImage(band.rect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            entry.raw.fill(Qt::transparent);
            QPainter p(&entry.raw);
            // Source mode copies transparent pixels as they are instead of blending them.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            for (int m : band.members) {
                const GlassRecord& r = records_[std::size_t(members[std::size_t(m)])];
                const QRect slot = layout.slots[std::size_t(m)].translated(-band.rect.topLeft());
                const QRectF& rect = r.placement.rect;
                entry.key.insert(entry.key.end(),
                                 {double(slot.x()), double(slot.y()), double(slot.width()),
                                  double(slot.height()), rect.x(), rect.y(), rect.width(), rect.height()});
                const auto matrix = liquidGlassMatrix(r.rootTransform);
                entry.key.insert(entry.key.end(), matrix.begin(), matrix.end());
                p.drawImage(slot.topLeft(), r.raw);
            }
            bands.push_back(std::move(entry));
        }
        if (memory_.levels.size() <= std::size_t(level)) memory_.levels.resize(std::size_t(level) + 1);
        LiquidGlassHostCapture::Level& previous = memory_.levels[std::size_t(level)];
        // With the same atlas size and equal bands in the same order, the old atlas is kept whole
        // and no blur runs. Otherwise the bands are compared one by one below.
        const bool reuse =
            !previous.atlas.isNull() && previous.atlas.size() == layout.atlasSize && previous.bands == bands;
        if (!reuse) {
            QImage atlas(layout.atlasSize.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            atlas.fill(Qt::transparent);
            for (std::size_t i = 0; i < bands.size(); ++i) {
                const auto& band = bands[i];
                QPainter p(&atlas);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                // A band captured exactly as before is copied from the previous atlas, blurred already.
                auto same = std::find(previous.bands.begin(), previous.bands.end(), band);
                if (same != previous.bands.end() && !previous.atlas.isNull()) {
                    p.drawImage(band.rect.topLeft(), previous.atlas, same->rect);
                    continue;
                }
                p.drawImage(band.rect.topLeft(), band.raw);
                // The painter has to let go of the atlas before the blur writes to the same image.
                // The blur stays within the band's rect, so neighbouring bands do not bleed into
                // each other.
                p.end();
                liquidGlassBlur(atlas, band.rect, layout.bands[i].sigma);
            }
            // Replaced only after the loop, which still reads the old atlas and bands.
            previous.atlas = atlas;
            previous.bands = std::move(bands);
        }
        publish(members, previous.atlas);
    }

    // Hands each clear pane its slot in the atlas, with its haze slot if it has one. Haze records
    // are skipped because they reach the pane through their clear record. The image is implicitly
    // shared, so handing it out copies no pixels.
    void publish(const std::vector<int>& members, const QImage& atlas) {
        for (int m : members) {
            GlassRecord& r = records_[std::size_t(m)];
            if (r.hazePass) continue;
            LiquidGlassPublished pub;
            pub.atlas = atlas;
            pub.slot = r.slot;
            pub.placement = r.placement;
            if (r.companion >= 0) {
                const GlassRecord& c = records_[std::size_t(r.companion)];
                pub.haze = true;
                pub.hazeSlot = c.slot;
                pub.hazePlacement = c.placement;
            }
            pub.veil = r.veil;
            pub.blend =
                r.root == host_ ? QPainter::CompositionMode_SourceOver : QPainter::CompositionMode_Source;
            pub.style = r.style;
            pub.devicePixelRatio = dpr_;
            pub.level = r.level;
            if (r.layer->captureFrom(pub, generation_, r.transform)) {
                // Its picture changed: repaint it, also where nothing else repaints.
                const QRectF area = r.layer->paintTransform.mapRect(r.layer->bounds);
                r.layer->owner()->update(area.toAlignedRect().adjusted(-1, -1, 1, 1));
            }
        }
    }

    LiquidGlassHost* host_;
    LiquidGlassHostCapture& memory_;
    int generation_;
    double dpr_;
    LiquidGlassQuality quality_;
    QRectF hostRect_;
    std::unordered_map<QWidget*, std::vector<LiquidGlassLayer*>> byOwner_;
    // Widgets below the host that lead to a pane, fade or veil. The gathering walk and the replays
    // enter these and no others.
    std::unordered_set<const QWidget*> path_;
    // In paint order, with each haze record right after its clear one. Companion indexes point
    // into this list, so it must not be reordered once placed.
    std::vector<GlassRecord> records_;
};

} // namespace

LiquidGlassScope::LiquidGlassScope(bool enabled, std::optional<LiquidGlassQuality> quality, QWidget* host)
    : Scope(host, scopeKind()), enabled_(enabled), quality_(quality) {}

void LiquidGlassScope::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    notifyRegisteredDependents(changeEventType());
}

void LiquidGlassScope::setQuality(std::optional<LiquidGlassQuality> quality) {
    if (quality == quality_) return;
    quality_ = quality;
    notifyRegisteredDependents(changeEventType());
}

// Without a scope the answer is false and nothing is registered. Otherwise the asking widget
// becomes a dependent and hears of later changes.
bool LiquidGlassScope::of(const QWidget* context) {
    auto* scope = nearestScope<LiquidGlassScope>(context);
    if (!scope) return false;
    scope->addDependent(context);
    return scope->enabled_;
}

// Falls back to ultra both without a scope and when the scope leaves the quality unset.
LiquidGlassQuality LiquidGlassScope::qualityOf(const QWidget* context) {
    auto* scope = nearestScope<LiquidGlassScope>(context);
    if (!scope) return LiquidGlassQuality::ultra;
    scope->addDependent(context);
    return scope->quality_.value_or(LiquidGlassQuality::ultra);
}

LiquidGlassHost::LiquidGlassHost(bool enabled, QWidget* parent)
    : QWidget(parent), enabled_(enabled), captures_(std::make_unique<LiquidGlassHostCapture>()) {
    watchWindow();
}

// Panes must drop what they hold while the capture memory still exists, so this cannot wait for
// the members' destruction.
LiquidGlassHost::~LiquidGlassHost() {
    release();
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

void LiquidGlassHost::setChild(QWidget* child) {
    adoptFillingChild(this, child_, child);
}

void LiquidGlassHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

void LiquidGlassHost::setGlassEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled_) release();
    update();
}

void LiquidGlassHost::setDevicePixelRatioOverride(std::optional<double> ratio) {
    ratioOverride_ = ratio;
    update();
}

double LiquidGlassHost::captureDevicePixelRatio() const {
    return ratioOverride_.value_or(devicePixelRatioF());
}

// A host inside another enabled host of the same window leaves the work to the outer one, so a
// pane is not captured twice. The climb includes the window itself and ends there.
bool LiquidGlassHost::isCapturing() const {
    if (!enabled_) return false;
    for (const QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* host = qobject_cast<const LiquidGlassHost*>(w); host && host->enabled_) return false;
    return true;
}

// Picks the outermost enabled host, the same one that isCapturing() lets work. With an enabled
// host around a disabled one around an enabled one, the outer host is returned. The result is null
// if none is enabled.
LiquidGlassHost* LiquidGlassHost::of(const QWidget* widget) {
    LiquidGlassHost* outermost = nullptr;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* host = qobject_cast<LiquidGlassHost*>(const_cast<QWidget*>(w)); host && host->enabled_)
            outermost = host;
    return outermost;
}

int LiquidGlassHost::levelCount() const {
    return int(captures_->levels.size());
}

QImage LiquidGlassHost::atlas(int level) const {
    if (level < 0 || level >= levelCount()) return {};
    return captures_->levels[std::size_t(level)].atlas;
}

// Compares addresses without touching the panes, since a remembered one may already be deleted.
void LiquidGlassHost::pruneDeadPanes() {
    auto& panes = captures_->panes;
    const auto& live = LiquidGlassLayer::all();
    for (auto it = panes.begin(); it != panes.end();)
        it = std::find(live.begin(), live.end(), *it) == live.end() ? panes.erase(it) : std::next(it);
}

void LiquidGlassHost::release() {
    pruneDeadPanes();
    // With nothing held, the generation stays as it is.
    if (captures_->panes.empty() && captures_->levels.empty()) return;
    for (LiquidGlassLayer* layer : captures_->panes)
        layer->dropCaptured();
    captures_->panes.clear();
    captures_->levels.clear();
    advanceLiquidGlassGeneration();
}

void LiquidGlassHost::capture() {
    if (!isCapturing()) return;
    const int generation = advanceLiquidGlassGeneration();
    lastGeneration_ = generation;
    ++captureCount_;
    lastQuality_ = LiquidGlassScope::qualityOf(this);
    // The run calls dropCaptured() on remembered panes that it no longer finds, so dead ones must
    // be gone by then.
    pruneDeadPanes();
    GlassCaptureRun(this, *captures_, generation, captureDevicePixelRatio(), lastQuality_).run();
}

// Folds requests into one queued call until that call has run, so the first owner is the one
// updated. Its update leads to the window's UpdateRequest, where the capture happens. An owner
// that dies in between is noticed through the QPointer, and the host updates itself instead.
void LiquidGlassHost::requestCapture(QWidget* owner) {
    if (requestPending_) return;
    requestPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<QWidget>(owner)] {
            // Cleared first, so that a request made during the update can queue again.
            requestPending_ = false;
            if (target)
                target->update();
            else
                update();
        },
        Qt::QueuedConnection);
}

// Moves the event filter when the host's window has changed. Calling it again for the same window
// does nothing.
void LiquidGlassHost::watchWindow() {
    QWidget* window = this->window();
    if (window == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window;
    window->installEventFilter(this);
}

bool LiquidGlassHost::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) watchWindow();
    // The host becomes a dependent of the scope when capture() asks for the quality, so a change
    // there arrives here and brings a new frame.
    if (event->type() == LiquidGlassScope::changeEventType()) update();
    return QWidget::event(event);
}

bool LiquidGlassHost::eventFilter(QObject* watched, QEvent* event) {
    // The window is about to repaint: capture first, so every pane paints from this frame's backdrop.
    if (watched == watchedWindow_ && event->type() == QEvent::UpdateRequest && isVisible()) capture();
    // The event is passed on, so the window goes on to paint after the capture.
    return QWidget::eventFilter(watched, event);
}

void LiquidGlassFadeEffect::setAlpha(int alpha) {
    alpha = std::clamp(alpha, 0, 255);
    if (alpha == alpha_) return;
    alpha_ = alpha;
    update();
}

// The two ends avoid the detour through a picture: zero draws nothing, and 255 draws the source
// directly.
void LiquidGlassFadeEffect::draw(QPainter* painter) {
    if (alpha_ == 0) return;
    if (alpha_ == 255) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    drawSourcePicture(painter, &offset,
                      [this](QPainter* p) { p->setOpacity(p->opacity() * alpha_ / 255.0); });
}

// Registering puts the fade on the host's path even when it holds no pane, so the replay applies
// its alpha itself.
LiquidGlassFade::LiquidGlassFade(QWidget* parent)
    : QWidget(parent), effect_(new LiquidGlassFadeEffect(this)) {
    setGraphicsEffect(effect_);
    registerLiquidGlassWrapper(this);
}

LiquidGlassFade::~LiquidGlassFade() {
    unregisterLiquidGlassWrapper(this);
}

void LiquidGlassFade::setChild(QWidget* child) {
    adoptFillingChild(this, child_, child);
}

void LiquidGlassFade::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

// A fixed value ends the link to an animation; otherwise its next change would call apply() for
// nothing.
void LiquidGlassFade::setOpacity(double opacity) {
    if (animation_) disconnect(connection_);
    animation_ = nullptr;
    opacity_ = opacity;
    apply();
}

// Null detaches the animation and returns to the last fixed opacity. Setting the current animation
// again keeps the connection as it is, so there is never a second one.
void LiquidGlassFade::setOpacity(Animation* animation) {
    if (animation == animation_) return;
    if (animation_) disconnect(connection_);
    animation_ = animation;
    if (animation_) connection_ = connect(animation_, &Animation::valueChanged, this, [this] { apply(); });
    apply();
}

// An animation takes precedence over the fixed value. Values outside 0 to 1 are clamped first, so
// an overshoot to 1.3 gives 255, while 0.5 gives 127.5, rounded to 128.
int LiquidGlassFade::alpha() const {
    const double opacity = animation_ ? animation_->value() : opacity_;
    return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255));
}

void LiquidGlassFade::apply() {
    effect_->setAlpha(alpha());
}

// Multiplies into the painter's current opacity, so nested calls combine: 128 inside 128 leaves
// about a quarter. With alpha at or below zero the paint callback does not run at all.
void LiquidGlassFade::push(QPainter* painter, const QPointF& offset, int alpha,
                           const std::function<void(QPainter*)>& paint) {
    if (alpha <= 0) return;
    painter->save();
    painter->translate(offset);
    painter->setOpacity(painter->opacity() * std::min(alpha, 255) / 255.0);
    paint(painter);
    painter->restore();
}

// Registered so that the replay meets the veil as a widget of its own and can carry its colour
// separately.
LiquidGlassVeil::LiquidGlassVeil(QWidget* parent) : QWidget(parent) {
    registerLiquidGlassWrapper(this);
}

LiquidGlassVeil::~LiquidGlassVeil() {
    unregisterLiquidGlassWrapper(this);
}

void LiquidGlassVeil::setChild(QWidget* child) {
    adoptFillingChild(this, child_, child);
}

void LiquidGlassVeil::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (child_) child_->setGeometry(rect());
}

void LiquidGlassVeil::setColor(const std::optional<QColor>& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

// Runs for the screen and also in a replay where the veil does not lie evenly. An even veil is
// taken from its colour there, without this call.
void LiquidGlassVeil::paintEvent(QPaintEvent*) {
    if (!color_ || color_->alpha() == 0) return;
    QPainter p(this);
    p.fillRect(rect(), *color_);
}

} // namespace vessa
