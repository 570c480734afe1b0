#pragma once
// How a view of a long list reaches screen readers. Its rows exist only near the view, so the view
// answers for the list as a whole: a list (a table of one column) of every row, built or not, whose
// children are the widgets that exist, each built row telling its index among all the rows. The
// kit's accessibility factory (`installKitAccessibility()`) serves it.
#include <vector>

class QWidget;

namespace vessa {

class KitAccessibleList {
public:
    // Every row of the list, built or not.
    virtual int accessibleRowCount() const = 0;
    // The built row of item `index`, or none.
    virtual QWidget* accessibleRow(int index) const = 0;
    // The item index of `widget` when it is a built row of this view; -1 otherwise.
    virtual int accessibleRowIndex(const QWidget* widget) const = 0;
    // Whether the child `widget` is, or may be about to become, a row (a row being built is not
    // known yet; other widgets of the view, such as a heading, are).
    virtual bool accessibleMayBeRow(const QWidget* widget) const = 0;
    // The view's child widgets a screen reader walks through, in the list's order.
    virtual std::vector<QWidget*> accessibleChildren() const = 0;

protected:
    ~KitAccessibleList() = default;
};

} // namespace vessa
