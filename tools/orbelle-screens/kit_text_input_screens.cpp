// The kit's text input as screens show it: decorated fields in their states, the search field, a
// selection with the kit's menu, and the touch pieces (handles, loupe, edit bar) under an android
// theme.
#include "tools/orbelle-screens/screen_registry.h"

#include "testing/screen_harness.h"

#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/editing/edit_menu.h"
#include "vessa_ui/editing/input_decoration.h"
#include "vessa_ui/editing/search_field.h"
#include "vessa_ui/editing/selectable_text.h"
#include "vessa_ui/editing/text_field.h"
#include "vessa_ui/editing/text_selection_controls.h"
#include "vessa_ui/editing/text_selection_menu.h"
#include "vessa_ui/foundation/frame_clock.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/text/text.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/context.h"
#include "vessa_ui/theme/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointingDevice>

#include <functional>
#include <memory>

namespace {

using TextInputAct = std::function<void(QWidget* page, const std::function<void()>& settle)>;

// One picture of `size`: a navigator whose home page `build` fills, then `act`, every motion settled.
QImage textInputShot(vessa::Brightness brightness, QSize size, bool android, const TextInputAct& build) {
    test::ScreenHost host({.brightness = brightness, .size = size});
    auto* navigator = new vessa::Navigator;
    // The theme keeps the host's colours and changes only the platform. It is attached to the
    // navigator before the home route is added, so the page is built under a navigator that
    // already has it.
    if (android)
        new vessa::Theme(vessa::ThemeData::create(
                             {.colorScheme = host.colorScheme(), .platform = vessa::TargetPlatform::android}),
                         navigator);
    // Filled in by the route's builder, and therefore valid only after the host has shown the
    // navigator and the first settle has run.
    QWidget* home = nullptr;
    navigator->add(std::make_unique<vessa::HomeRoute>([&](QWidget* parent) {
        home = new QWidget(parent);
        return home;
    }));
    host.setContent(navigator);
    host.show();
    // Qt gives keyboard focus only to widgets in the active window, and no user activates this
    // one. Without this call the shots that focus an editor would not show it as focused.
    QApplication::setActiveWindow(host.host());
    // Runs frames until nothing is animating or waiting for a frame, for at most 400 rounds, so
    // that an endless motion cannot hang the run. Deferred deletes are delivered explicitly, as
    // there is no running event loop to do it. `build` also receives this function, for steps that
    // need a finished layout halfway through.
    const std::function<void()> settle = [&host] {
        for (int i = 0; i < 400 && (host.clock()->hasTickers() || host.clock()->postFrameCallbackCount());
             ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            host.clock()->pump();
        }
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    };
    settle();
    build(home, settle);
    settle();
    // The image is taken while a context menu is still open, and the menu is removed only
    // afterwards. The controller is reached through a static call and not through this host, so
    // clearing it here keeps one shot's menu out of the next.
    QImage image = host.render();
    vessa::ContextMenuController::removeAny();
    return image;
}

// Adds a field with 16 px side margins to `page`, so a 300 px page gives a 268 px field. `height`
// is a minimum: a field that asks for 80 px at that width gets 80, while one that asks for 40
// stays at the default 56. The text goes in through the controller and replaces whatever was
// there.
vessa::TextField* textInputField(QWidget* page, vessa::TextFieldParams params, const QString& text,
                                 int top = 16, int height = 56) {
    auto* field = new vessa::TextField(std::move(params), page);
    field->controller()->setText(text);
    field->setGeometry(16, top, page->width() - 32,
                       std::max(height, field->heightForWidth(page->width() - 32)));
    field->show();
    return field;
}

// Shortens the common case of a 300 x 96 page without the android theme. The default field covers
// 16 to 72 of the height, which leaves 24 px below it for a field that grows. `build` gets no
// settle function here, so cases that need one call textInputShot directly.
QImage textInputFieldShot(vessa::Brightness brightness, const std::function<void(QWidget*)>& build) {
    return textInputShot(brightness, QSize(300, 96), false,
                         [build](QWidget* page, const std::function<void()>&) { build(page); });
}

// The icon is made without a parent, because it is handed to a decoration and not placed on the
// page by the caller.
QWidget* textInputIcon(vessa::GlyphPtr glyph) {
    auto* icon = new vessa::GlyphIcon(std::move(glyph));
    return icon;
}

// A selection area of two labels on `page`.
vessa::SelectionArea* textInputArea(QWidget* page, int top) {
    // Room above and below the labels for the knobs of the touch handles.
    auto* area = new vessa::SelectionArea(page);
    // The labels cover 16 to 40 and 52 to 76 of the 96 px height, which leaves 16 px above the
    // first and 20 px below the second.
    area->setGeometry(16, top, page->width() - 32, 96);
    auto* content = new QWidget;
    auto* first = new vessa::Text("Connected to Frankfurt 2", content);
    // The selection shots look this label up by its name to aim their events at it, so the name
    // must stay in step with their findChild calls.
    first->setObjectName("first");
    first->setGeometry(0, 16, page->width() - 32, 24);
    auto* second = new vessa::Text("Latency 38 ms over vless", content);
    second->setGeometry(0, 52, page->width() - 32, 24);
    // The page has no ambient text style of an app.
    for (vessa::Text* label : {first, second})
        label->setStyle(vessa::TextStyle{.color = vessa::colorScheme(page).onSurface});
    area->setChild(content);
    area->show();
    return area;
}

QImage renderKitTextInput(vessa::Brightness brightness) {
    using vessa::InputDecoration;
    std::vector<screens::SheetRow> rows;
    // Every cell below builds its own host, so focus, themes and text set in one cell do not reach
    // another.
    rows.push_back(
        {"fields",
         {{"outlined, hint",
           textInputFieldShot(brightness,
                              [](QWidget* page) {
                                  textInputField(
                                      page,
                                      {.decoration = InputDecoration{.hintText = QString("Server address")}},
                                      "");
                              })},
          {"filled", textInputFieldShot(brightness,
                                        [](QWidget* page) {
                                            // The theme is created on the page before the field
                                            // is, so it is already in place when the field is
                                            // built.
                                            new vessa::FilledInputTheme(page);
                                            textInputField(
                                                page,
                                                {.decoration = InputDecoration{.hintText = QString("Name")}},
                                                "Home Wi-Fi");
                                        })},
          {"focused", textInputFieldShot(brightness,
                                         [](QWidget* page) {
                                             auto* f = textInputField(page, {}, "frankfurt-2.example");
                                             // Focus goes to the inner editor, the widget that
                                             // takes the typing, and not to the field around it.
                                             f->editor()->setFocus();
                                         })},
          {"error", textInputFieldShot(brightness, [](QWidget* page) {
               // The message is passed in ready-made and no validation runs here. The value 70000
               // is simply one that fits the message, being above 65535.
               textInputField(
                   page,
                   {.decoration = InputDecoration{.errorText = QString("Enter a port between 1 and 65535")}},
                   "70000");
           })}}});
    rows.push_back(
        {"more fields",
         {{"disabled",
           textInputFieldShot(brightness,
                              [](QWidget* page) { textInputField(page, {.enabled = false}, "Automatic"); })},
          {"affixes", textInputFieldShot(brightness,
                                         [](QWidget* page) {
                                             textInputField(
                                                 page,
                                                 {.decoration =
                                                      InputDecoration{.prefixText = QString("https://"),
                                                                      .suffixText = QString("/sub")}},
                                                 "panel.example");
                                         })},
          {"icons", textInputFieldShot(brightness,
                                       [](QWidget* page) {
                                           // The icons are widgets, so they are created for this
                                           // one decoration and assigned after the plain text
                                           // options. The empty text keeps the hint visible
                                           // between them.
                                           InputDecoration d{.hintText = QString("Search rules")};
                                           d.prefixIcon = textInputIcon(vessa::searchGlyph());
                                           d.suffixIcon = textInputIcon(vessa::clearGlyph());
                                           textInputField(page, {.decoration = d}, "");
                                       })},
          {"obscured, dense", textInputFieldShot(brightness, [](QWidget* page) {
               // Combines two independent options in one picture: the dense layout and the hidden
               // text.
               textInputField(page, {.decoration = InputDecoration{.isDense = true}, .obscureText = true},
                              "hunter22");
           })}}});
    rows.push_back(
        {"hint widget, several lines",
         {{"hint widget", textInputFieldShot(brightness,
                                             [](QWidget* page) {
                                                 // The hint is a widget here and not a string, so its
                                                 // colour and its alignment to the end are set on the
                                                 // label itself.
                                                 auto* hint = new vessa::Text("Optional");
                                                 hint->setStyle(vessa::TextStyle{
                                                     .color = vessa::colorScheme(page).onSurfaceVariant});
                                                 hint->setTextAlign(vessa::TextAlign::end);
                                                 textInputField(
                                                     page, {.decoration = InputDecoration{.hint = hint}}, "");
                                             })},
          {"three lines",
           textInputShot(brightness, QSize(300, 120), false, [](QWidget* page, const std::function<void()>&) {
               // The text has exactly as many lines as maxLines allows. The page height fits the
               // taller field: 16 px above, 88 px of field and 16 px below make 120.
               textInputField(page, {.maxLines = 3}, "allow-lan: true\nmode: rule\nlog-level: info", 16, 88);
           })}}});
    rows.push_back(
        {"search",
         {{"empty", textInputShot(brightness, QSize(300, 76), false,
                                  [](QWidget* page, const std::function<void()>&) {
                                      // The callback does nothing, since the picture needs no
                                      // reaction to a change.
                                      auto* s =
                                          new vessa::SearchField({.onChanged = [](const QString&) {}}, page);
                                      // On the 300 x 76 page this leaves 16 px on every side: 16 +
                                      // 268 + 16 and 16 + 44 + 16.
                                      s->setGeometry(16, 16, 268, 44);
                                      s->show();
                                  })},
          {"filled",
           textInputShot(brightness, QSize(300, 76), false, [](QWidget* page, const std::function<void()>&) {
               auto* s = new vessa::SearchField({.onChanged = [](const QString&) {}}, page);
               s->setGeometry(16, 16, 268, 44);
               s->show();
               // The text is set through the search field's own controller, while focus has to go
               // one level deeper, to the editor of the text field inside it.
               s->controller()->setText("Tokyo");
               s->field()->editor()->setFocus();
           })}}});
    rows.push_back(
        {"selection",
         {{"menu after a right click",
           textInputShot(brightness, QSize(320, 300), false,
                         [](QWidget* page, const std::function<void()>& settle) {
                             // Puts text on the clipboard before the menu opens, so that there is
                             // something to paste.
                             QGuiApplication::clipboard()->setText("copied");
                             auto* f = textInputField(page, {}, "vless://frankfurt-2.example:443");
                             f->editor()->setFocus();
                             f->controller()->setSelection({8, 18});
                             // Focus and selection are settled before the menu is requested. The
                             // point handed over is in global coordinates, so the spot at (90, 12)
                             // inside the editor has to be mapped first.
                             settle();
                             f->showToolbar(QPointF(f->editor()->mapToGlobal(QPoint(90, 12))));
                         })},
          {"android: handles, bar",
           textInputShot(
               brightness, QSize(320, 300), true,
               [](QWidget* page, const std::function<void()>& settle) {
                   // The field sits at 120 of the 300 px height, so there is room both above and
                   // below it for the touch pieces.
                   auto* f = textInputField(page, {}, "vless://frankfurt-2.example:443", 120);
                   // The press position depends on the editor's final size and font, so the layout
                   // has to be finished first.
                   settle();
                   // A long press of a finger on "frankfurt".
                   static QPointingDevice* finger = new QPointingDevice(
                       "gallery-touch", 7, QInputDevice::DeviceType::TouchScreen,
                       QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
                   QWidget* edit = f->editor();
                   edit->setFocus();
                   const QPoint at(edit->fontMetrics().horizontalAdvance("vless://fra"), edit->height() / 2);
                   // The event names the finger as its device, which marks it as touch input
                   // although it is a mouse event. The local position serves the editor, and the
                   // global one has to describe the same spot.
                   QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(edit->mapToGlobal(at)),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, finger);
                   QApplication::sendEvent(edit, &down);
                   // Time passes between press and release, which is what makes this a long press
                   // and not a tap. The cast is unchecked and relies on the manual clock being the
                   // current instance while the host is alive.
                   static_cast<vessa::ManualFrameClock&>(vessa::FrameClock::instance())
                       .advance(std::chrono::milliseconds(520));
                   // The released button is named, but the set of buttons still held is empty, as
                   // Qt reports it for a real release.
                   QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(edit->mapToGlobal(at)),
                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier, finger);
                   QApplication::sendEvent(edit, &up);
               })},
          {"android: loupe",
           textInputShot(brightness, QSize(320, 300), true, [](QWidget* page, const std::function<void()>&) {
               auto* f = textInputField(page, {}, "vless://frankfurt-2.example:443", 150);
               // The editor reports its caret rectangle in its own coordinates, so the centre is
               // mapped to the page, where the loupe is placed.
               const QRect caret = f->editor()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
               const QPoint c = f->editor()->mapTo(page, caret.center());
               auto* loupe = new vessa::TextLoupe(f, page);
               // The loupe covers the whole page from its origin, so page coordinates can be
               // passed to it unchanged.
               loupe->setGeometry(page->rect());
               // The point lies 60 px to the left of the caret at the same height. The first
               // rectangle is 2 x 20 px around the caret's centre, and the last two are left
               // empty.
               loupe->setInfo(
                   {QPointF(c.x() - 60, c.y()), QRectF(c.x() - 1, c.y() - 10, 2, 20), QRectF(), QRectF()});
               loupe->show();
           })}}});
    rows.push_back(
        {"selection area",
         {{"double click", textInputShot(brightness, QSize(320, 120), false,
                                         [](QWidget* page, const std::function<void()>&) {
                                             vessa::SelectionArea* area = textInputArea(page, 16);
                                             auto* first = area->findChild<vessa::Text*>("first");
                                             // Offset 16 in "Connected to Frankfurt 2" falls after
                                             // "Fra", since "Connected to " takes 13 characters.
                                             // The double click therefore hits the inside of a
                                             // word. The y of 12 is the middle of the 24 px label.
                                             const QPoint at(int(first->caretRect(16).left()), 12);
                                             QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at),
                                                               QPointF(first->mapToGlobal(at)),
                                                               Qt::LeftButton, Qt::LeftButton,
                                                               Qt::NoModifier);
                                             // sendEvent does no hit testing, so the event is sent
                                             // straight to the label that lies under the chosen
                                             // point.
                                             QApplication::sendEvent(first, &twice);
                                         })},
          {"android: long press, handles, bar",
           textInputShot(
               brightness, QSize(320, 300), true, [](QWidget* page, const std::function<void()>& settle) {
                   // The area starts lower than in the double click shot, which leaves room on the
                   // taller page for the handles and the bar.
                   vessa::SelectionArea* area = textInputArea(page, 120);
                   // The labels must be laid out before the caret position is asked for below.
                   settle();
                   auto* first = area->findChild<vessa::Text*>("first");
                   // The device is made once and then reused, as this code runs for the light and
                   // for the dark sheet. It is never deleted, so events and Qt's own state can
                   // keep pointing to it.
                   static QPointingDevice* finger = new QPointingDevice(
                       "gallery-area-touch", 8, QInputDevice::DeviceType::TouchScreen,
                       QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
                   const QPoint at(int(first->caretRect(16).left()), 12);
                   QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(first->mapToGlobal(at)),
                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, finger);
                   QApplication::sendEvent(first, &down);
                   // The finger stays down for 520 ms of clock time before the release, so the
                   // press counts as a long one. No real time passes.
                   static_cast<vessa::ManualFrameClock&>(vessa::FrameClock::instance())
                       .advance(std::chrono::milliseconds(520));
                   QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(first->mapToGlobal(at)),
                                  Qt::LeftButton, Qt::NoButton, Qt::NoModifier, finger);
                   QApplication::sendEvent(first, &up);
               })}}});
    return screens::renderSheet("Kit text input", brightness, rows);
}

// Registration happens during static initialisation, so the sheet is in the registry by the time
// main reads it.
const screens::RegisterScreen kKitTextInputScreen("kit-text-input", renderKitTextInput);

} // namespace
