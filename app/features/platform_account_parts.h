// Small pieces the account screens (sign-in, registration, device limit, QR approval, devices,
// membership) build alike: the sign-in pages' frame, the e-mail code field, rounded fills, rules and
// the inert cards the pages swap on every rebuild.
#pragma once

#include "vessa_ui/theme/color_scheme.h"

#include <QColor>
#include <QMargins>
#include <QMarginsF>
#include <QWidget>

#include <functional>

class QEvent;
class QVBoxLayout;

namespace vessa {
class Card;
class Text;
class TextButton;
class TextEditingController;
} // namespace vessa

namespace orbelle {

class PlatformAuthField;
class PlatformAuthLayout;
class PlatformAuthProgress;
class Scaffold;

// True for the events after which a widget built before it joined its window reads its colours
// again: shown, moved under another parent, or the theme changed.
bool platformRestyleEvent(const QEvent* event);

// Deletes `body`, puts a fresh one in `host`'s layout and returns the fresh body's column: the
// panels rebuild their whole content this way.
QVBoxLayout* renewPlatformBody(QWidget* host, QWidget*& body, int spacing, QMargins margins = {});

// Lets `label` wrap, and cuts it after `maxLines` lines with an ellipsis when that is above 0.
vessa::Text* wrapPlatformText(vessa::Text* label, int maxLines = 0);

// A rule one pixel high in `color`.
QWidget* createPlatformRule(const QColor& color, QWidget* parent = nullptr);

// An inert card round `content` that takes the whole width. Built inside `page`, so that it takes
// the page's theme at once.
vessa::Card* createPlatformCard(double radius, QMarginsF padding, QWidget* content, QWidget* page);

// Fills `page` with a scaffold round `body` under a bar titled `title`.
Scaffold* fillPlatformPage(QWidget* page, QWidget* body, const QString& title);

// What the sign-in pages are built in: the scaffold with the brand as its action, the busy cover
// over it, and the two-column layout round the column the page puts its content in.
struct PlatformAuthFrame {
    PlatformAuthLayout* layout = nullptr;
    PlatformAuthProgress* progress = nullptr;
    QWidget* column = nullptr; // a vertical box layout without margins or spacing
};
// Fills `page` with the frame; `barTitle` is the app bar's, `title` and `subtitle` the form's.
PlatformAuthFrame buildPlatformAuthFrame(QWidget* page, const QString& barTitle, const QString& title,
                                         const QString& subtitle);

// The e-mail code field of the sign-in forms, with its compact "send code" button at the end.
vessa::TextButton* createPlatformSendCodeButton(std::function<void()> onPressed);
PlatformAuthField* createPlatformCodeField(vessa::TextEditingController* controller, vessa::TextButton* send,
                                           QWidget* parent);

} // namespace orbelle
