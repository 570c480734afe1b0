// The screens' shared rows: every list-item kind, free-standing and in a section, an options row
// with its menu open, the inline messages of each level, and form rows with an error.
#include "tools/orbelle-screens/screen_registry.h"

#include "app/widgets/form_page.h"
#include "app/widgets/form_rows.h"
#include "app/widgets/inline_message.h"
#include "app/widgets/list_item.h"
#include "testing/screen_harness.h"

#include "vessa_ui/controls/glyph.h"
#include "vessa_ui/controls/glyph_icon.h"
#include "vessa_ui/controls/list_section.h"
#include "vessa_ui/editing/text_editing.h"
#include "vessa_ui/overlays/navigator.h"
#include "vessa_ui/overlays/page_routes.h"
#include "vessa_ui/overlays/popup_route.h"
#include "vessa_ui/text/text.h"

#include <QCoreApplication>

#include <QVBoxLayout>
#include <chrono>

#include <functional>
#include <optional>
#include <string>

using orbelle::ListItem;
using orbelle::ListItemOptions;
using orbelle::ListItemParams;

namespace {

// Draws the shared list, message and form rows at one common width and lays them out as a two-row
// sheet. Plain columns of widgets come from a builder function that runs inside the shot's own
// host, while the open menu and the form page need a navigator and have their own functions. Each
// shot settles its host before rendering, and the menu is opened only after a first settle has
// built its row. The builders create new widgets on each call, because a widget can sit in only
// one shot.
constexpr int kRowsScreenWidth = 380;

// Pumps until the clock is idle, for 400 rounds at most. The test comes before the first round, so
// with nothing ticking at the start the loop is skipped and only the closing deliveries run.
void rowsScreenSettle(test::ScreenHost& host) {
    for (int i = 0; i < 400 && (host.clock()->hasTickers() || host.clock()->postFrameCallbackCount()); ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        host.clock()->pump();
    }
    // Delivers ordinary posted events, such as layout requests, that the loop above does not ask
    // for itself.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

// Builds the icon once, on the first call, and shares it among all rows: a ring of radius 8 around
// a dot of radius 2.5, both centred on (12, 12).
vessa::GlyphPtr rowsScreenGlyph() {
    static const vessa::GlyphPtr glyph = [] {
        auto g = std::make_shared<vessa::Glyph>();
        g->shapes.push_back(std::make_shared<vessa::GlyphCircle>(vessa::GlyphRole::line, 12, 12, 8));
        g->shapes.push_back(
            std::make_shared<vessa::GlyphCircle>(vessa::GlyphRole::detail, 12, 12, 2.5, true));
        return g;
    }();
    return glyph;
}

// Creates new widgets on each call, so one result serves one row and must not be reused for a
// second. With no subtitle the pointer is null, not an empty text, so the row is told there is no
// second line.
ListItemParams rowsScreenParams(const QString& title, const QString& subtitle = QString()) {
    return {.leading = new vessa::GlyphIcon(rowsScreenGlyph()),
            .title = new vessa::Text(title),
            .subtitle = subtitle.isEmpty() ? nullptr : new vessa::Text(subtitle)};
}

// One of each kind.
std::vector<QWidget*> rowsScreenItems() {
    // Turns an option into its label. The options are std::string, while the widgets take QString.
    const auto text = [](const std::string& v) { return QString::fromStdString(v); };
    std::vector<QWidget*> rows;
    rows.push_back(new ListItem(rowsScreenParams("Version", "Plain row, no tap")));
    ListItemParams tapped = rowsScreenParams("Devices");
    tapped.trailing = new vessa::Text("3");
    // An empty function still counts as a tap handler, which sets this row apart from the plain
    // one above it.
    tapped.onTap = [] {};
    rows.push_back(new ListItem(tapped));
    rows.push_back(ListItem::open(rowsScreenParams("About"), [](QWidget* p) { return new QWidget(p); }));
    rows.push_back(ListItem::options<std::string>(
        rowsScreenParams("Mode"), ListItemOptions<std::string>{.options = {"Rule", "Global", "Direct"},
                                                               .value = "Rule",
                                                               .textBuilder = text}));
    // The current value is not among the options and is far longer than a normal label, so this
    // row shows how an overlong value is fitted in.
    rows.push_back(ListItem::options<std::string>(
        rowsScreenParams("Language"),
        ListItemOptions<std::string>{.options = {"English"},
                                     .value = "A language with a very long name indeed",
                                     .textBuilder = text}));
    // The callbacks ignore the new value and nothing stores it. The state shown is simply the bool
    // passed in.
    rows.push_back(ListItem::toggle(rowsScreenParams("Launch at login", "Starts hidden in the tray"), true,
                                    [](bool) {}));
    rows.push_back(ListItem::toggle(rowsScreenParams("Notifications"), false, [](bool) {}));
    rows.push_back(ListItem::checkbox({.title = new vessa::Text("Allow LAN")}, true, [](bool) {}));
    // Leaves out the callback that the checkbox above passes, and that is what makes this one
    // read-only.
    rows.push_back(ListItem::checkbox({.title = new vessa::Text("Read-only checkbox")}, false));
    return rows;
}

// A column of `widgets` 16 in from the sides on a host `height` tall.
QImage rowsScreenColumn(vessa::Brightness brightness, int height,
                        const std::function<std::vector<QWidget*>()>& build, int margin = 16) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(kRowsScreenWidth, height)});
    auto* page = new QWidget;
    host.setContent(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(margin, 16, margin, 16);
    column->setSpacing(12);
    // The builder runs only now, once the host and page exist. Adding each widget to the page's
    // layout also makes the page its Qt parent, so the builder may return widgets without one.
    for (QWidget* w : build())
        column->addWidget(w);
    // The stretch takes up the spare height, so the rows stay at the top at their own heights
    // instead of spreading over the window.
    column->addStretch(1);
    host.show();
    rowsScreenSettle(host);
    return host.render();
}

// An options row on a navigator with its menu open.
QImage rowsScreenMenu(vessa::Brightness brightness) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(kRowsScreenWidth, 380)});
    auto* navigator = new vessa::Navigator;
    // Set by the home builder, which captures it by reference. It stays null until the navigator
    // builds the page, hence the check before the menu is opened.
    ListItem* item = nullptr;
    navigator->add(std::make_unique<vessa::HomeRoute>([&](QWidget* parent) {
        auto* home = new QWidget(parent);
        using Lang = std::optional<std::string>;
        // The options are optional strings, so "no choice" can be an entry of its own: nullopt is
        // labelled "System" by the text builder, and the others show their own text.
        item = ListItem::options<Lang>(
            rowsScreenParams("Language"),
            ListItemOptions<Lang>{.options = {std::nullopt, "English", "Español", "日本語"},
                                  .value = std::string("Español"),
                                  .textBuilder = [](const Lang& v) {
                                      return v ? QString::fromStdString(*v) : QString("System");
                                  }});
        auto* group = vessa::generateGroup({item});
        group->setParent(home);
        // The home widget has no layout, so the group is placed by hand: 16 from the left and 380
        // - 32 = 348 wide, which leaves 16 on the right as well. The parent is set first because
        // the coordinates are relative to it.
        group->setGeometry(16, 40, kRowsScreenWidth - 32, group->sizeHint().height());
        return home;
    }));
    host.setContent(navigator);
    host.show();
    rowsScreenSettle(host);
    // The first settle builds and lays out the row, so the menu has an anchor in its final place.
    // The second lets the opening of the menu finish before the image is taken.
    if (item && item->popupAnchor()) item->popupAnchor()->open();
    rowsScreenSettle(host);
    return host.render();
}

// The proxy form's rows: a hint, a row with a problem, a label too long for its half, a secret.
QWidget* rowsScreenFormSection() {
    auto* host =
        new orbelle::FormRow("Server", new orbelle::FormRowTextField({.hint = QString("proxy.example.com")}));
    // The texts' controllers belong to the rows they fill.
    auto* portText = new vessa::TextEditingController("70000");
    // The last argument marks the row as having a problem. Nothing here checks the text: 70000 is
    // above the limit of 65535 named in the messages, and the flag is set by hand to match.
    auto* port = new orbelle::FormRow("Port", new orbelle::FormRowTextField({.controller = portText}), true);
    portText->setParent(port);
    auto* user = new orbelle::FormRow("The user name given by the provider of this proxy",
                                      new orbelle::FormRowTextField({.hint = QString("Optional")}));
    // Starts with text in it, so the field shows its treatment of content instead of the hint.
    auto* secret = new vessa::TextEditingController("hunter22");
    auto* password = new orbelle::FormRow(
        "Password", new orbelle::FormRowSecretTextField({.controller = secret, .hint = QString("Optional")}));
    // The row takes the controller when it is constructed, so the row can become its parent only
    // afterwards. From then on Qt deletes the controller along with the row.
    secret->setParent(password);
    // The section is returned without a parent, and the caller places it, either in a column's
    // layout or among a FormPage's children.
    return vessa::generateSection({host, port, user, password}, "Proxy");
}

// A form page of those rows with its error banner, as the root page of a mobile window.
QImage rowsScreenFormPage(vessa::Brightness brightness) {
    test::ScreenHost host({.brightness = brightness, .size = QSize(kRowsScreenWidth, 560)});
    auto* navigator = new vessa::Navigator;
    navigator->add(std::make_unique<vessa::HomeRoute>([](QWidget* parent) -> QWidget* {
        return new orbelle::FormPage({.title = "Proxy chain",
                                      .onSave = [] {},
                                      .error = QString("The port must be a number from 1 to 65535."),
                                      .children = {rowsScreenFormSection()}},
                                     parent);
    }));
    host.setContent(navigator);
    host.show();
    rowsScreenSettle(host);
    // Settling stops as soon as the clock is idle, so time is moved on by another 400 ms and
    // settled again, in case something was due later.
    host.clock()->advance(std::chrono::milliseconds(400));
    rowsScreenSettle(host);
    return host.render();
}

QImage renderRows(vessa::Brightness brightness) {
    std::vector<screens::SheetRow> rows;
    // The free-standing items are given a side margin of 0, so they run the full 380 width, while
    // the section keeps the default 16 on each side.
    rows.push_back(
        {"list items",
         {{"free-standing", rowsScreenColumn(brightness, 640, rowsScreenItems, 0)},
          {"in a section", rowsScreenColumn(brightness, 640,
                                            [] {
                                                // Calls the item builder again for a second set of
                                                // rows, since those of the first shot belong to that
                                                // shot's page.
                                                return std::vector<QWidget*>{
                                                    vessa::generateSection(rowsScreenItems(), "General")};
                                            })},
          {"options menu", rowsScreenMenu(brightness)}}});
    rows.push_back(
        {"inline messages",
         {{"levels",
           rowsScreenColumn(brightness, 420,
                            [] {
                                using vessa::BannerLevel;
                                // One message per level, with the longest text on the error, so
                                // the column also shows how a message copes with more than a short
                                // line.
                                return std::vector<QWidget*>{
                                    new orbelle::InlineMessage("Your plan renews on 1 March.",
                                                               BannerLevel::info),
                                    new orbelle::InlineMessage("Payment received.", BannerLevel::success),
                                    new orbelle::InlineMessage("Only 2 GB of traffic left this month.",
                                                               BannerLevel::warning),
                                    new orbelle::InlineMessage(
                                        "The code has expired. Ask for a new one and enter it within "
                                        "ten minutes.",
                                        BannerLevel::error)};
                            })},
          {"form rows", rowsScreenColumn(brightness, 420,
                                         [] {
                                             // The message is a separate widget above the section.
                                             // In the form page shot the error is handed to
                                             // FormPage, which shows it itself.
                                             return std::vector<QWidget*>{
                                                 new orbelle::InlineMessage(
                                                     "Enter a port between 1 and 65535.",
                                                     vessa::BannerLevel::error),
                                                 rowsScreenFormSection()};
                                         })},
          {"form page with an error", rowsScreenFormPage(brightness)}}});
    return screens::renderSheet("Rows, messages and forms", brightness, rows);
}

const screens::RegisterScreen kRowsScreen("rows-and-forms", renderRows);

} // namespace
