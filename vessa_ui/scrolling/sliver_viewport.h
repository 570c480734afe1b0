#pragma once
// A scrolling viewport of several slivers laid end to end along its axis: boxes, padding around a
// sliver, and long lists of estimated rows. One layout round lays every sliver out in order; a
// sliver's scroll correction (rows measured above the view) moves the offset and starts the round
// again, so what is on screen stays still. Reversed, the slivers run from the view's end: offset 0
// shows the start of the first sliver at the bottom (or the right).
#include "vessa_ui/foundation/kit_accessible_list.h"
#include "vessa_ui/scrolling/estimated_list_layout.h"
#include "vessa_ui/scrolling/scroll_view.h"

#include <QMarginsF>
#include <QPointer>

#include <memory>
#include <vector>

namespace vessa {

class SliverViewport;
class SliverVessaList;

// What a sliver is given and what it answers: the same records the list layout uses.
using SliverConstraints = ListLayoutConstraints;
using SliverGeometry = ListLayoutGeometry;

// The part of [from, to) (in the sliver's own scroll coordinates) that is painted, and that lies in
// the cache region.
double sliverPaintOffset(const SliverConstraints& constraints, double from, double to);
double sliverCacheOffset(const SliverConstraints& constraints, double from, double to);

// Per viewport and layout round: every list below the viewport in order, and per list whether it was
// laid out in this round and with what target region. A list laid out again in the same round with
// another region asks for one more layout after this round, so the lists after it see final
// constraints.
class SliverLayoutPass {
public:
    struct State {
        bool laidOut = false;
        double targetStart = 0;
        double remainingCacheExtent = 0;
    };
    explicit SliverLayoutPass(std::vector<SliverVessaList*> lists)
        : lists_(std::move(lists)), states_(lists_.size()) {}

    // The list's state in this round; a list not yet in the pass is appended.
    State& join(SliverVessaList* list);
    const std::vector<SliverVessaList*>& lists() const { return lists_; }
    void markNeedsLayoutDelayed() { delayed_ = true; }
    bool needsLayoutDelayed() const { return delayed_; }

private:
    std::vector<SliverVessaList*> lists_;
    std::vector<State> states_;
    bool delayed_ = false;
};

class Sliver {
public:
    virtual ~Sliver();
    Sliver(const Sliver&) = delete;
    Sliver& operator=(const Sliver&) = delete;

    SliverViewport* viewport() const { return viewport_; }
    // The viewport this sliver's widgets live in; set once when it is added.
    virtual void attach(SliverViewport* viewport) { viewport_ = viewport; }
    virtual SliverGeometry layout(const SliverConstraints& constraints, SliverLayoutPass& pass) = 0;
    // The round settled: drop what the last layout left out.
    virtual void finishLayout() {}
    // Places the widgets: the sliver's scroll offset 0 lies at `origin` along the axis, its cross
    // axis starts at `crossStart`.
    virtual void place(double origin, double crossStart) = 0;
    // The lists in this sliver, in order.
    virtual void collectLists(std::vector<SliverVessaList*>&) {}
    // The widgets of this sliver a screen reader walks through, in order.
    virtual void collectAccessibleWidgets(std::vector<QWidget*>&) const {}
    // Whether `widget` is one of this sliver's widgets (shown or not).
    virtual bool holds(const QWidget*) const { return false; }

protected:
    Sliver() = default;
    SliverViewport* viewport_ = nullptr;
};

// One widget as a sliver: its extent along the axis is its height for the cross extent (or its size
// hint). It stays built while scrolled away.
class SliverBox : public Sliver {
public:
    explicit SliverBox(QWidget* child);
    ~SliverBox() override;
    QWidget* child() const { return child_; }
    void attach(SliverViewport* viewport) override;
    SliverGeometry layout(const SliverConstraints& constraints, SliverLayoutPass& pass) override;
    void place(double origin, double crossStart) override;
    void collectAccessibleWidgets(std::vector<QWidget*>& out) const override;
    bool holds(const QWidget* widget) const override;

private:
    QPointer<QWidget> child_;
    double extent_ = 0;
    double crossExtent_ = 0;
};

// Empty space around another sliver.
class SliverPadding : public Sliver {
public:
    SliverPadding(QMarginsF padding, std::unique_ptr<Sliver> child);
    ~SliverPadding() override;
    Sliver* child() const { return child_.get(); }
    const QMarginsF& padding() const { return padding_; }
    // Takes effect at the viewport's next layout.
    void setPadding(QMarginsF padding) { padding_ = padding; }
    void attach(SliverViewport* viewport) override;
    SliverGeometry layout(const SliverConstraints& constraints, SliverLayoutPass& pass) override;
    void finishLayout() override { child_->finishLayout(); }
    void place(double origin, double crossStart) override;
    void collectLists(std::vector<SliverVessaList*>& out) override { child_->collectLists(out); }
    void collectAccessibleWidgets(std::vector<QWidget*>& out) const override {
        child_->collectAccessibleWidgets(out);
    }
    bool holds(const QWidget* widget) const override { return child_->holds(widget); }

private:
    double before() const;
    double after() const;
    double crossBefore() const;
    double crossPadding() const;

    QMarginsF padding_;
    std::unique_ptr<Sliver> child_;
};

class SliverViewport : public Scrollable, public KitAccessibleList {
    Q_OBJECT
public:
    explicit SliverViewport(Axis axis = Axis::vertical, QWidget* parent = nullptr);
    ~SliverViewport() override;

    // Appends `sliver` after the others; the viewport owns it.
    Sliver* addSliver(std::unique_ptr<Sliver> sliver);
    const std::vector<std::unique_ptr<Sliver>>& slivers() const { return slivers_; }
    // Built beyond each end of the view, so a short scroll finds rows ready.
    void setCacheExtent(double extent);
    double cacheExtent() const { return cacheExtent_; }

    // Lays the slivers out now for the current offset (the viewport does this itself).
    void layoutSlivers();
    // The viewport extent along its axis.
    double mainAxisExtent() const;
    // The widget rectangle of `mainExtent` from `mainStart` along the axis (measured from the view's
    // leading edge: its end when reversed) and of `crossExtent` from `crossStart` across it.
    QRect sliverRect(double mainStart, double mainExtent, double crossStart, double crossExtent) const;

    // Rows are numbered across the viewport's lists in order.
    int accessibleRowCount() const override;
    QWidget* accessibleRow(int index) const override;
    int accessibleRowIndex(const QWidget* widget) const override;
    bool accessibleMayBeRow(const QWidget* widget) const override;
    std::vector<QWidget*> accessibleChildren() const override;

protected:
    void applyPixels(double pixels) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<SliverVessaList*> lists() const;
    // One pass over the slivers at `pixels`: the first scroll correction, or 0 and the total extent.
    double layoutSequence(double pixels, SliverLayoutPass& pass, double* total);

    std::vector<std::unique_ptr<Sliver>> slivers_;
    // Where each sliver's scroll offset 0 lay in the last pass.
    std::vector<double> origins_;
    double cacheExtent_ = 250;
    bool inLayout_ = false;
};

} // namespace vessa
