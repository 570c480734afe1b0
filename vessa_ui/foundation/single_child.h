#pragma once
// Wrapper widgets of the kit hold one child that fills them.
class QWidget;

namespace vessa {

// Replaces the child in `slot` (deleting the old one) with `child`, parented to `parent`, filling it
// and shown.
void adoptFillingChild(QWidget* parent, QWidget*& slot, QWidget* child);

} // namespace vessa
