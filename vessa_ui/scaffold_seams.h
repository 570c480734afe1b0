#pragma once
// Where the scaffold meets the sheet header: the floating background behind a page's bar, and the
// toolbar and header body of card sheets. These are the only places the scaffold touches the sheet
// header; they keep plain stand-in layouts until the sheet header is in the kit.
#include <QColor>

class QWidget;

namespace vessa {

// The bar on a floating background of `color` that shows as content scrolls under it (`value`: the
// share of the header that is always opaque, `extent`: the fade below it).
QWidget* scaffoldFloatingHeader(QWidget* parent, QWidget* bar, QColor color, double value, double extent);

// A card sheet's toolbar around `appBar`, above `content`, with `foot` (or none) at the bottom.
QWidget* scaffoldSheetHeaderBody(QWidget* parent, QColor color, QWidget* appBar, bool isBottomSheet,
                                 QWidget* content, QWidget* foot);

// The corner radius of a bottom sheet.
double scaffoldBottomSheetRadius(const QWidget* context);

} // namespace vessa
