#pragma once
// A scrolling list of many rows of unknown extents: only the rows in and near the view exist, the
// rest are estimates, and a jump anywhere builds just the rows there.
#include "vessa_ui/estimated_list_layout.h"
#include "vessa_ui/scroll_view.h"

#include <QMarginsF>

#include <functional>
#include <optional>
#include <unordered_map>

namespace vessa {

struct VessaListArgs {
    int itemCount = 0;
    // Builds item `index` into `parent`.
    std::function<QWidget*(QWidget* parent, int index)> itemBuilder = nullptr;
    // Space between items (0: none).
    double spacing = 0;
    // Every item exactly this extent, when given.
    std::optional<double> itemExtent = std::nullopt;
    // The extent of items not built yet.
    double estimatedExtent = 72;
    QMarginsF padding = QMarginsF();
    Axis axis = Axis::vertical;
    // Built beyond each end of the view, so a short scroll finds rows ready.
    double cacheExtent = 250;
};

class VessaListView : public Scrollable {
    Q_OBJECT
public:
    explicit VessaListView(VessaListArgs args, QWidget* parent = nullptr);
    ~VessaListView() override;

    int itemCount() const { return args_.itemCount; }
    // A new count keeps the rows of items that remain.
    void setItemCount(int count);
    // Drops every row; they are built anew.
    void rebuild();

    // The built row of item `index`, or none.
    QWidget* rowOf(int index) const;
    // Built rows (spacers not counted) and how many were built by the last layout.
    int rowCount() const;
    int rowsBuiltInLastLayout() const { return builtInLastLayout_; }
    // Where item `index` starts, in scroll pixels (an estimate until the rows before it are built).
    double offsetOfItem(int index);
    EstimatedListLayout& listLayout() { return layout_; }

    // Lays the rows out now for the current offset (the view does this itself before painting).
    void layoutRows();

protected:
    void applyPixels(double pixels) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int childCount() const;
    double measureChild(int childIndex, double crossAxisExtent);
    QWidget* ensureChild(int childIndex);
    ListLayoutConstraints constraintsFor(double pixels) const;
    void placeRows(double pixels);

    VessaListArgs args_;
    EstimatedListLayout layout_;
    // Built children by child index (items and spacers).
    std::unordered_map<int, QWidget*> children_;
    // Rows scrolled away that asked to be kept, hidden.
    std::unordered_map<int, QWidget*> kept_;
    int builtInLastLayout_ = 0;
    bool inLayout_ = false;
};

} // namespace vessa
