// The tray item's menu from item maps, its icon from encoded representations, and the "tray"
// channel's answers with and without a tray host (offscreen: the host is a test switch).
#include "runner/tray_menu.h"
#include "runner/tray_plugin.h"
#include "tests/runner/runner_channel.h"
#include "vessa_ui/theme/color_scheme.h"
#include "vessa_ui/theme/theme.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace orbelle::test {
namespace {

// Checks the tray code inside the test process, without a bus or a real tray. trayTestPng and
// trayTestIcon produce the encoded icon input, and trayMenuTexts turns a built menu into lines
// that can be compared as a whole. The first tests use TrayMenu and TrayPlugin::makeIcon directly;
// those on TrayPluginTest go through the "tray" channel, where the answers come back from call()
// and the plugin's own reports gather in app.events. Pending events are drained before those
// reports are counted.
std::string trayTestPng(int size, QColor color) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the transparent rim exists only because of this fill.
    image.fill(Qt::transparent);
    // Colours the middle half in both directions: for size 36 that is pixels 9 to 26. The template
    // test relies on it, reading (18, 18) as drawn and (1, 1) as empty.
    for (int y = size / 4; y < size * 3 / 4; ++y)
        for (int x = size / 4; x < size * 3 / 4; ++x)
            image.setPixelColor(x, y, color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64().toStdString();
}

// Wraps encoded images in the icon map. Each one claims scale 1.0 whatever its pixel size, and
// "size" is left out, so the default size applies.
Json trayTestIcon(std::vector<std::string> reps, bool isTemplate = false) {
    Json list = Json::array();
    for (auto& r : reps)
        list.push_back(Json{{"scale", 1.0}, {"bytes", r}});
    return Json{{"isTemplate", isTemplate}, {"reps", list}};
}

// Writes each entry as its text, "#" and id, followed by the shortcut, the check state,
// "(disabled)" and ">" for a submenu, each only where it applies. An action without an id in its
// data reads as "#0". Submenus are marked but not entered, so their contents need a call of their
// own.
std::vector<std::string> trayMenuTexts(const QMenu* menu) {
    std::vector<std::string> out;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out.push_back("---");
            continue;
        }
        std::string t = a->text().toStdString() + " #" + std::to_string(a->data().toLongLong());
        if (!a->shortcut().isEmpty()) t += " {" + a->shortcut().toString().toStdString() + "}";
        // The group is asked first because a radio entry is checkable too and would otherwise be
        // written like a check box.
        if (a->actionGroup() && a->actionGroup()->isExclusive())
            t += a->isChecked() ? " (o)" : " ( )";
        else if (a->isCheckable())
            t += a->isChecked() ? " [x]" : " [ ]";
        if (!a->isEnabled()) t += " (disabled)";
        if (QMenu::menuInAction(a)) t += " >";
        out.push_back(t);
    }
    return out;
}

// One list holds good entries beside entries with wrong types, to pin down the default for each.
// "checked": "yes" counts as unchecked, "enabled": 1 leaves the item enabled, an id that is text
// becomes 0, a numeric label becomes empty, and "items" that is no list gives an empty submenu.
TEST(TrayMenuTest, ItemMapsBecomeTheMenuWithDefaultsForMissingOrIllTypedValues) {
    const Json items = Json::parse(R"([
        {"type": "action", "id": 1024, "label": "Show", "detail": "Ctrl+Alt+S"},
        {"type": "checkbox", "id": 1025, "label": "Rule", "checked": true},
        {"type": "checkbox", "id": 1026, "label": "Global", "checked": "yes", "enabled": false},
        {"type": "checkbox", "id": 1027, "label": "Smart", "checked": true, "group": 1,
         "detail": "Shift+Super+F12"},
        {"type": "checkbox", "id": 1028, "label": "All", "group": 1, "detail": "Fn+Caps Lock+K"},
        {"type": "separator", "id": 99, "label": "ignored"},
        {"type": "submenu", "id": 7, "label": "More", "items": [
            {"type": "action", "id": 2000, "label": "Inner", "detail": ""},
            "not a map"
        ]},
        {"type": "submenu", "label": "Empty", "items": "nope"},
        {"id": "text", "label": 5, "enabled": 1},
        {"type": "action", "id": 1030, "label": "Quit"},
        {"type": "action", "id": 1031, "label": "Rules & Global", "detail": "A&B"}
    ])");
    std::vector<std::int64_t> chosen;
    int closed = 0;
    TrayMenu menu(
        items, [&](std::int64_t id) { chosen.push_back(id); }, [&] { ++closed; });

    // A "detail" that Qt can read as a key sequence becomes the shortcut, in Qt's own spelling:
    // "Shift+Super+F12" turns into "Meta+Shift+F12". One it cannot read, such as "Fn+Caps Lock+K",
    // is put after a tab in the text instead. Ampersands are doubled in both halves of that text.
    EXPECT_EQ(trayMenuTexts(menu.menu()), (std::vector<std::string>{
                                              "Show #1024 {Ctrl+Alt+S}",
                                              "Rule #1025 [x]",
                                              "Global #1026 [ ] (disabled)",
                                              "Smart #1027 {Meta+Shift+F12} (o)",
                                              "All\tFn+Caps Lock+K #1028 ( )",
                                              "---",
                                              "More #7 >",
                                              "Empty #0 >",
                                              " #0",
                                              "Quit #1030",
                                              "Rules && Global\tA&&B #1031",
                                          }));
    // An ampersand is shown as itself, not taken as a mnemonic.
    EXPECT_EQ(menu.menu()->actions()[10]->iconText(), "Rules & Global\tA&B");
    QMenu* more = QMenu::menuInAction(menu.menu()->actions()[6]);
    ASSERT_NE(more, nullptr);
    // The string in the submenu's list is not dropped: it becomes an entry with an empty text and
    // id 0, so the positions of the entries match the list.
    EXPECT_EQ(trayMenuTexts(more), (std::vector<std::string>{"Inner #2000", " #0"}));
    EXPECT_TRUE(QMenu::menuInAction(menu.menu()->actions()[7])->actions().isEmpty());
    // The options of a group are one choice: picking one clears the other.
    menu.menu()->actions()[4]->trigger();
    EXPECT_TRUE(menu.menu()->actions()[4]->isChecked());
    EXPECT_FALSE(menu.menu()->actions()[3]->isChecked());
    // Drops what the group's trigger above may have reported, so that the next comparison holds
    // just the three choices that follow.
    chosen.clear();

    // Choosing reports the id once, from the top level and from inside a submenu.
    menu.menu()->actions()[0]->trigger();
    more->actions()[0]->trigger();
    menu.menu()->actions()[1]->trigger();
    EXPECT_EQ(chosen, (std::vector<std::int64_t>{1024, 2000, 1025}));

    // The triggers above never opened the menu, so the close callback is first due here, when a
    // shown menu is hidden.
    menu.menu()->popup(QPoint(10, 10));
    menu.menu()->hide();
    EXPECT_EQ(closed, 1);
}

// Uses real mouse events instead of trigger(), so the way Qt closes a menu on a click is part of
// what is tested.
TEST(TrayMenuTest, ClickingAnItemClosesTheMenuAndReportsItsIdOnce) {
    const Json items = Json::parse(R"([
        {"type": "action", "id": 1, "label": "Show"},
        {"type": "action", "id": 2, "label": "Off", "enabled": false},
        {"type": "checkbox", "id": 3, "label": "Rule", "checked": false}
    ])");
    std::vector<std::int64_t> chosen;
    int closed = 0;
    TrayMenu menu(
        items, [&](std::int64_t id) { chosen.push_back(id); }, [&] { ++closed; });
    QMenu* native = menu.menu();
    // The position comes from the entry's geometry in the open menu, so popup() has to come before
    // each click.
    auto click = [native](int index) {
        const QPointF at = native->actionGeometry(native->actions()[index]).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, native->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // The button state of a release names what is still held afterwards, hence NoButton here
        // but LeftButton in the press.
        QMouseEvent release(QEvent::MouseButtonRelease, at, native->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(native, &press);
        QCoreApplication::sendEvent(native, &release);
        drainEvents();
    };
    // The disabled entry goes first and must report nothing, so the ids expected at the end are
    // just 3 and 1.
    for (int index : {1, 2, 0}) {
        SCOPED_TRACE(index);
        native->popup(QPoint(20, 20));
        drainEvents();
        ASSERT_TRUE(native->isVisible());
        click(index);
        EXPECT_EQ(native->isVisible(), index == 1); // a disabled item keeps the menu open
        // For the disabled entry this is what closes the menu. After the other two it is already
        // closed and the call adds nothing, so three rounds give three closings.
        native->hide();
    }
    EXPECT_EQ(chosen, (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(closed, 3);
}

TEST(TrayMenuTest, AListThatIsNoListGivesAnEmptyMenu) {
    TrayMenu menu(Json{{"type", "action"}}, [](std::int64_t) {});
    EXPECT_TRUE(menu.menu()->actions().isEmpty());
}

// Follows the path from encoded text to icon: bad representations are passed over, one good one is
// enough, and no good one means no icon.
TEST(TrayIconTest, DecodableRepresentationsMakeTheIconAndTemplatesTakeTheTextColour) {
    const std::string png = trayTestPng(36, QColor(200, 30, 30));
    // Characters outside the base64 alphabet are skipped, as line breaks in a long text would be.
    std::string wrapped = png;
    // The stray characters go into the middle of the text, so decoding has to step over them and
    // still use the rest.
    wrapped.insert(20, "\n*");
    // The first representation yields no image and is left out, which is why one size is expected
    // from a list of two.
    auto icon = TrayPlugin::makeIcon(trayTestIcon({"%%%not base64%%%", wrapped}), Qt::black);
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->availableSizes().size(), 1);
    // Without "size" the icon is 18 points: a 36-pixel bitmap is its 2x representation.
    EXPECT_EQ(icon->pixmap(QSize(18, 18), 2.0).deviceIndependentSize(), QSizeF(18, 18));

    // The first text is well-formed base64 but no image, so decoding the text alone is not enough
    // to make an icon.
    EXPECT_FALSE(TrayPlugin::makeIcon(trayTestIcon({"AAAA", ""}), Qt::black).has_value());
    EXPECT_FALSE(TrayPlugin::makeIcon(Json{{"reps", "none"}}, Qt::black).has_value());

    // For a template the colours of the bitmap are replaced and its transparency is kept: the red
    // square comes out as (10, 20, 30) and the rim stays empty.
    auto mask = TrayPlugin::makeIcon(trayTestIcon({png}, true), QColor(10, 20, 30));
    ASSERT_TRUE(mask.has_value());
    // Asked for at 36 pixels and ratio 1.0, the size of the source, so the coordinates read below
    // match those drawn by trayTestPng.
    const QImage drawn = mask->pixmap(QSize(36, 36), 1.0).toImage();
    EXPECT_EQ(drawn.pixelColor(18, 18).rgb(), QColor(10, 20, 30).rgb());
    EXPECT_EQ(drawn.pixelColor(1, 1).alpha(), 0);
}

// Puts a plugin and the application's end of the channel on one messenger. The messenger is
// declared first because both take it, so it is also destroyed last.
class TrayPluginTest : public ::testing::Test {
protected:
    // Builds arguments for "show" that carry a usable icon. A null menu leaves the key out
    // altogether, which means "keep the menu", while an empty array would be a new, empty menu.
    // The title is put in whatever its type, so a test can pass a wrong one.
    Json showArgs(Json menu = nullptr, Json title = "") const {
        Json args{{"id", "orbelle"},
                  {"icon", trayTestIcon({trayTestPng(18, Qt::blue)})},
                  {"toolTip", "Orbelle VPN"}};
        args["title"] = title;
        if (!menu.is_null()) args["menu"] = menu;
        return args;
    }

    ChannelMessenger messenger;
    bool host = true;
    // The lambda reads the flag when the plugin asks, so a test may change host after the plugin
    // has been built.
    TrayPlugin plugin{messenger, [this] { return host; }};
    AppChannel app{"tray", messenger};
};

// The calls that need an item answer false rather than an error. "hide" still answers true, as
// there being no item is the state it asks for.
TEST_F(TrayPluginTest, WithoutATrayHostShowAnswersFalseAndTheRestHasNoItem) {
    host = false;
    EXPECT_EQ(app.call("show", showArgs()).value, Json(false));
    EXPECT_EQ(plugin.item(), nullptr);
    EXPECT_EQ(app.call("setTitle", Json{{"title", "1 KB/s"}}).value, Json(false));
    EXPECT_EQ(app.call("openMenu").value, Json(false));
    EXPECT_EQ(app.call("hide").value, Json(true));
    EXPECT_TRUE(app.call("blink").notImplemented);
}

TEST_F(TrayPluginTest, ShowAppliesIconTitleAndMenuAndKeepsWhatAFailedOrPartialShowLeftOut) {
    EXPECT_EQ(app.call("show", nullptr).value, Json(false));
    const Json menu = Json::parse(R"([{"type": "action", "id": 1024, "label": "Show"}])");
    ASSERT_EQ(app.call("show", showArgs(menu, "↑ 1 KB/s\n↓ 2 KB/s")).value, Json(true));
    ASSERT_NE(plugin.item(), nullptr);
    EXPECT_EQ(plugin.item()->toolTip(), QString::fromUtf8("Orbelle VPN\n↑ 1 KB/s\n↓ 2 KB/s"));
    ASSERT_NE(plugin.menu(), nullptr);
    EXPECT_EQ(plugin.item()->contextMenu(), plugin.menu()->menu());
    // Kept to tell later whether the menu was left alone or built anew: the same pointer means it
    // was left alone.
    QMenu* first = plugin.menu()->menu();

    // No decodable icon: false, and the title and menu of that call are not applied.
    Json broken = showArgs(Json::array(), "changed");
    // The rest of this call is valid, so a menu or title applied before the icon check would show
    // up in the comparisons below.
    broken["icon"] = trayTestIcon({"!!!"});
    EXPECT_EQ(app.call("show", broken).value, Json(false));
    EXPECT_EQ(plugin.menu()->menu(), first);
    EXPECT_TRUE(plugin.item()->toolTip().endsWith("2 KB/s"));

    // Without "menu" the menu stays; a title that is not text clears the title.
    ASSERT_EQ(app.call("show", showArgs(nullptr, 42)).value, Json(true));
    EXPECT_EQ(plugin.menu()->menu(), first);
    EXPECT_EQ(plugin.item()->toolTip(), "Orbelle VPN");

    EXPECT_EQ(app.call("setTitle", Json{{"title", "3 KB/s"}}).value, Json(true));
    EXPECT_EQ(plugin.item()->toolTip(), "Orbelle VPN\n3 KB/s");
    // Arguments that are no map hold no title, which clears it just as a title of the wrong type
    // does. The answer is still true.
    EXPECT_EQ(app.call("setTitle", Json::array()).value, Json(true));
    EXPECT_EQ(plugin.item()->toolTip(), "Orbelle VPN");

    EXPECT_EQ(app.call("openMenu").value, Json(true));
    EXPECT_TRUE(first->isVisible());
    first->hide();

    // Choosing an item reports its id; an activation asks for the menu.
    first->actions()[0]->trigger();
    // The signal is emitted by hand, as there is no real tray to click. Trigger must lead to
    // "onMenuRequested" and Context to nothing, so with the chosen item there are exactly two
    // events.
    Q_EMIT plugin.item()->activated(QSystemTrayIcon::Trigger);
    Q_EMIT plugin.item()->activated(QSystemTrayIcon::Context); // the host shows the menu itself
    drainEvents();
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0].method, "onMenuItemSelected");
    EXPECT_EQ(app.events[0].arguments, Json({{"id", 1024}}));
    EXPECT_EQ(app.events[1].method, "onMenuRequested");

    EXPECT_EQ(app.call("hide").value, Json(true));
    // The item and its menu both go with "hide", so the pointer in first is not used from here on.
    EXPECT_EQ(plugin.item(), nullptr);
    EXPECT_EQ(plugin.menu(), nullptr);
    EXPECT_EQ(app.call("openMenu").value, Json(false));
}

} // namespace
} // namespace orbelle::test

namespace orbelle::test {
namespace {

TEST(TrayIconTest, AMonochromeIconIsLightOnADarkPanelAndDarkOnALightOne) {
    // The palette gets a colour that is easy to recognise, so the last case can tell that it came
    // from there.
    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
    EXPECT_EQ(TrayPlugin::templateColorFor(vessa::Brightness::dark, palette), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_LT(TrayPlugin::templateColorFor(vessa::Brightness::light, palette).lightness(), 40);
    // No stated scheme: the desktop's own text colour.
    EXPECT_EQ(TrayPlugin::templateColorFor(std::nullopt, palette), QColor(1, 2, 3));
}

TEST_F(TrayPluginTest, TheMenuAndItsSubmenusTakeTheApplicationsColours) {
    const vessa::ColorScheme dark = vessa::defaultColorScheme(vessa::Brightness::dark);
    // Set before "show", so the colours are already known when the menu is built.
    plugin.followTheme([&] { return std::optional<vessa::ColorScheme>(dark); });
    const Json menu = Json::parse(R"([{"type": "action", "id": 1, "label": "Show", "detail": "Ctrl+Alt+S"},
        {"type": "submenu", "id": 2, "label": "More", "items": [{"type": "action", "id": 3, "label": "In"}]},
        {"type": "separator"},
        {"type": "checkbox", "id": 4, "label": "Rule", "checked": true, "group": 1, "detail": "Ctrl+Alt+R"},
        {"type": "checkbox", "id": 5, "label": "Global", "group": 1},
        {"type": "separator"},
        {"type": "checkbox", "id": 6, "label": "Auto launch", "checked": true},
        {"type": "action", "id": 7, "label": "Exit", "detail": "Ctrl+Alt+Q"}])");
    ASSERT_EQ(app.call("show", showArgs(menu)).value, Json(true));
    QMenu* top = plugin.menu()->menu();
    QMenu* sub = QMenu::menuInAction(top->actions()[1]);
    // A submenu is a QMenu of its own, so its colours are checked separately from those of the top
    // menu.
    for (QMenu* m : {top, sub}) {
        EXPECT_EQ(m->palette().color(QPalette::Window), dark.surfaceContainer);
        EXPECT_EQ(m->palette().color(QPalette::WindowText), dark.onSurface);
    }
    // With ORBELLE_SHOT_DIR set, the menu as it opens is written there for review.
    if (const QString dir = qEnvironmentVariable("ORBELLE_SHOT_DIR"); !dir.isEmpty()) {
        // The menu is opened first so that the picture shows it laid out at its real size.
        EXPECT_EQ(app.call("openMenu").value, Json(true));
        drainEvents();
        top->grab().toImage().save(dir + "/tray-menu-dark.png");
        top->hide();
    }
}

} // namespace
} // namespace orbelle::test
