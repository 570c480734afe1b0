/*
 * Turns a desktop's button setting into a left and a right list of window buttons and publishes
 * the result through one shared source object. Both parsers walk their text in order and hand each
 * recognised button to one helper that drops repeats across the two sides. On KDE the loader reads
 * a settings file and sets the layout before it returns; elsewhere it sets the standard layout
 * first and replaces it later if the portal's asynchronous answer holds a usable one.
 */
#include "app/plugins/window/window_button_layout.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QSettings>

#include <algorithm>

namespace orbelle {

namespace {

// Looks at both sides, not just the one being filled, so a button takes one place in the whole
// layout: "close:minimize,close" gives close on the left and minimize alone on the right. `side`
// must be one of `layout`'s own vectors, or the next call would not see what was added.
void addButtonOnce(WindowButtonLayout& layout, std::vector<WindowButton>& side, WindowButton button) {
    auto has = [button](const std::vector<WindowButton>& v) {
        return std::find(v.begin(), v.end(), button) != v.end();
    };
    if (!has(layout.left) && !has(layout.right)) side.push_back(button);
}

// Each button by its GNOME name and its KDE letter.
struct WindowButtonNames {
    std::string_view name;
    char letter;
    WindowButton button;
};
constexpr WindowButtonNames kWindowButtonNames[] = {
    {"close", 'X', WindowButton::close},
    {"minimize", 'I', WindowButton::minimize},
    {"maximize", 'A', WindowButton::maximize},
};

void readGnomeSide(std::string_view names, WindowButtonLayout& layout, std::vector<WindowButton>& side) {
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        std::string_view name = names.substr(0, comma);
        // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the same
        // text and the loop would not end. "close,minimize" leaves "minimize" after the first pass
        // and nothing after the second.
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        for (const WindowButtonNames& b : kWindowButtonNames)
            if (name == b.name) addButtonOnce(layout, side, b.button);
    }
}

void readKdeSide(std::string_view letters, WindowButtonLayout& layout, std::vector<WindowButton>& side) {
    for (char letter : letters)
        for (const WindowButtonNames& b : kWindowButtonNames)
            if (letter == b.letter) addButtonOnce(layout, side, b.button);
}

// The text of a portal answer, out of however many variants wrap it.
std::optional<std::string> portalText(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // Other types are refused here because toString would turn a number, for example, into text.
    if (value.userType() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

} // namespace

WindowButtonLayout WindowButtonLayout::standard() {
    return {{}, {WindowButton::minimize, WindowButton::maximize, WindowButton::close}};
}

std::optional<WindowButtonLayout> parseGnomeButtonLayout(std::string_view value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    WindowButtonLayout layout;
    readGnomeSide(value.substr(0, colon), layout, layout.left);
    // A second colon is not GNOME's; what follows it is read as more of the right side.
    std::string right(value.substr(colon + 1));
    // "menu:minimize:close" thus puts both minimize and close on the right.
    std::replace(right.begin(), right.end(), ':', ',');
    readGnomeSide(right, layout, layout.right);
    return layout;
}

std::optional<WindowButtonLayout> parseKdeButtons(std::string_view left, std::string_view right) {
    // Letters that name none of the three buttons still give a layout, an empty one, so callers
    // have to test empty() as well as the optional.
    if (left.empty() && right.empty()) return std::nullopt;
    WindowButtonLayout layout;
    readKdeSide(left, layout, layout.left);
    readKdeSide(right, layout, layout.right);
    return layout;
}

void loadDesktopButtonLayout(WindowButtonLayoutSource& source, const QDBusConnection& bus,
                             const std::string& currentDesktop, const std::string& configHome) {
    const QString desktops = QString::fromStdString(currentDesktop);
    // Compares whole entries of the colon-separated list, so a longer name that merely contains
    // KDE does not match.
    if (desktops.split(':').contains(QStringLiteral("KDE"), Qt::CaseInsensitive)) {
        QSettings kwin(QDir(QString::fromStdString(configHome)).filePath("kwinrc"), QSettings::IniFormat);
        kwin.beginGroup(QStringLiteral("org.kde.kdecoration2"));
        // KDE's own defaults when the keys are absent: the menu on the left; minimise, maximise and
        // close on the right.
        const std::string left = kwin.value("ButtonsOnLeft", "MS").toString().toStdString();
        const std::string right = kwin.value("ButtonsOnRight", "HIAX").toString().toStdString();
        const auto layout = parseKdeButtons(left, right);
        // The defaults "MS" and "HIAX" parse to an empty left side and minimize, maximize, close
        // on the right, which equals the standard layout.
        source.setLayout(layout && !layout->empty() ? *layout : WindowButtonLayout::standard());
        return;
    }
    // Set before the bus is tried, so a missing bus, a timeout or an unusable answer leaves the
    // window with buttons.
    source.setLayout(WindowButtonLayout::standard());
    if (!bus.isConnected()) return;
    QDBusMessage read =
        QDBusMessage::createMethodCall("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.Settings", "ReadOne");
    read << QStringLiteral("org.gnome.desktop.wm.preferences") << QStringLiteral("button-layout");
    // The call waits at most 2000 milliseconds. `source` is both the watcher's parent and the
    // connection's context, so the lambda's reference to it cannot be used after `source` is
    // destroyed.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(read, 2000), &source);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &source,
                     [&source](QDBusPendingCallWatcher* w) {
                         // Scheduled first so that every early return frees the watcher; deletion
                         // waits for the event loop because the watcher is still emitting its
                         // signal.
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                             return;
                         const std::optional<std::string> value = portalText(reply.arguments().first());
                         if (!value) return;
                         // A layout without any of the three would leave a frameless window no pointer can
                         // close.
                         if (auto layout = parseGnomeButtonLayout(*value); layout && !layout->empty())
                             source.setLayout(*layout);
                     });
}

void WindowButtonLayoutSource::setLayout(const WindowButtonLayout& layout) {
    // An equal layout emits nothing. A different one is stored before the signal, so listeners
    // that call layout() read the new value.
    if (layout == layout_) return;
    layout_ = layout;
    Q_EMIT changed();
}

WindowButtonLayoutSource& windowButtonLayoutSource() {
    static WindowButtonLayoutSource source;
    return source;
}

} // namespace orbelle
