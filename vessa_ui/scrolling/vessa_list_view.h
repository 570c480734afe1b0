#pragma once
// A scrolling list of many rows of unknown extents: only the rows in and near the view exist, the
// rest are estimates, and a jump anywhere builds just the rows there. `SliverVessaList` is the list
// as one sliver among others in a `SliverViewport`; `VessaListView` is a viewport holding one,
// inside padding.
#include "vessa_ui/scrolling/sliver_viewport.h"

#include <QMarginsF>

#include <functional>
#include <optional>
#include <unordered_map>

namespace vessa {

// What a list's items are built from, the same for the sliver and the view.
// clang-format off
#define VESSA_LIST_ITEM_FIELDS(X)                                                                              \
    X(int, itemCount, 0)                                                                                   \
    /* Builds item `index` into `parent`. */                                                               \
    X(std::function<QWidget*(QWidget* parent, int index)>, itemBuilder, nullptr)                           \
    /* Space between items (0: none). */                                                                   \
    X(double, spacing, 0)                                                                                  \
    /* Every item exactly this extent, when given. */                                                      \
    X(std::optional<double>, itemExtent, std::nullopt)                                                     \
    /* The extent of items not built yet. */                                                               \
    X(double, estimatedExtent, 72)
// clang-format on
#define VESSA_LIST_ITEM_FIELD(T, name, initial) T name = initial;

struct SliverVessaListArgs {
    VESSA_LIST_ITEM_FIELDS(VESSA_LIST_ITEM_FIELD)
};

class SliverVessaList : public Sliver {
public:
    explicit SliverVessaList(SliverVessaListArgs args);
    ~SliverVessaList() override;

    int itemCount() const { return args_.itemCount; }
    // A new count keeps the rows of items that remain.
    void setItemCount(int count);
    // Drops every row; they are built anew.
    void rebuild();

    // The built row of item `index`, or none.
    QWidget* rowOf(int index) const;
    // The item `widget` is the built row of, or -1.
    int indexOfRow(const QWidget* widget) const;
    // Built rows (spacers not counted) and how many were built by the last layout round.
    int rowCount() const;
    int rowsBuiltInLastLayout() const { return builtInLastLayout_; }
    // Where item `index` starts within this list (an estimate until the rows before it are built).
    double offsetOfItem(int index);
    EstimatedListLayout& listLayout() { return layout_; }

    SliverGeometry layout(const SliverConstraints& constraints, SliverLayoutPass& pass) override;
    void finishLayout() override;
    void place(double origin, double crossStart) override;
    void collectLists(std::vector<SliverVessaList*>& out) override { out.push_back(this); }
    void collectAccessibleWidgets(std::vector<QWidget*>& out) const override;
    bool holds(const QWidget* widget) const override;

private:
    int childCount() const;
    double measureChild(int childIndex, double crossAxisExtent);
    QWidget* ensureChild(int childIndex);
    void relayoutViewport();

    SliverVessaListArgs args_;
    EstimatedListLayout layout_;
    // Built children by child index (items and spacers).
    std::unordered_map<int, QWidget*> children_;
    // Rows scrolled away that asked to be kept, hidden.
    std::unordered_map<int, QWidget*> kept_;
    int builtInLastLayout_ = 0;
    // Rows built since the last round finished.
    int builtInRound_ = 0;
    double crossExtent_ = 0;
};

struct VessaListArgs {
    VESSA_LIST_ITEM_FIELDS(VESSA_LIST_ITEM_FIELD)
    QMarginsF padding = QMarginsF();
    Axis axis = Axis::vertical;
    // Built beyond each end of the view, so a short scroll finds rows ready.
    double cacheExtent = 250;
};

#undef VESSA_LIST_ITEM_FIELD

class VessaListView : public SliverViewport {
    Q_OBJECT
public:
    explicit VessaListView(VessaListArgs args, QWidget* parent = nullptr);
    ~VessaListView() override;

    SliverVessaList* list() const { return list_; }
    int itemCount() const { return list_->itemCount(); }
    void setItemCount(int count) { list_->setItemCount(count); }
    void rebuild() { list_->rebuild(); }
    QWidget* rowOf(int index) const { return list_->rowOf(index); }
    int rowCount() const { return list_->rowCount(); }
    int rowsBuiltInLastLayout() const { return list_->rowsBuiltInLastLayout(); }
    // Where item `index` starts, in scroll pixels.
    double offsetOfItem(int index);
    EstimatedListLayout& listLayout() { return list_->listLayout(); }
    void layoutRows() { layoutSlivers(); }

private:
    QMarginsF padding_;
    SliverVessaList* list_ = nullptr;
};

} // namespace vessa
