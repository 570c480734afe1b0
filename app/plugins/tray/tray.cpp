/*
 * Turns a tray description into JSON for the "tray" channel and routes menu selections back to the
 * items' callbacks. Requests go through queue_, and each waits for a later turn of the event loop
 * before it reads the shared state. showNow compares the encoded signature with that of the last
 * accepted tray and sends only on a difference; either way the new actions_ map, in which
 * handlePlatformCall looks up selected ids, replaces the old one once the tray is accepted or
 * unchanged. title_ and shown_ tie the requests together: a title set before the first accepted
 * show is stored and travels with that show.
 */
#include "app/plugins/tray/tray.h"

#include "app/common/app_asset.h"
#include "app/common/settled_task.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSystemTrayIcon>

#include <coroutine>
#include <cstdio>

namespace orbelle {

bool trayHostAvailable() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    // Qt also counts an X11 tray; elsewhere only a StatusNotifier watcher shows the item.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) return true;
    // interface() gives null when the session bus is not connected, which counts as no tray host.
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")).value();
}

namespace {

// An absent and an empty detail encode alike, with no "detail" key, so a change from one to the
// other leaves the signature equal.
void trayPutDetail(Json& map, const std::optional<std::string>& detail) {
    if (detail && !detail->empty()) map["detail"] = *detail;
}

// Callbacks have no place in the JSON: two items that differ only in onSelected or onChanged
// encode the same, which is why showNow still replaces actions_ for an unchanged tray.
Json trayEncodeItem(std::int64_t id, const TrayMenuItem& item) {
    Json map = Json::object();
    map["id"] = id;
    if (std::holds_alternative<TrayMenuSeparator>(item)) {
        map["type"] = "separator";
    } else if (const auto* action = std::get_if<TrayMenuAction>(&item)) {
        map["type"] = "action";
        map["label"] = action->label;
        trayPutDetail(map, action->detail);
        map["enabled"] = true;
    } else if (const auto* checkbox = std::get_if<TrayMenuCheckbox>(&item)) {
        map["type"] = "checkbox";
        map["label"] = checkbox->label;
        trayPutDetail(map, checkbox->detail);
        map["enabled"] = true;
        map["checked"] = checkbox->checked;
        // Group 0 stands for a checkbox on its own, and the key is then left out.
        if (checkbox->group != 0) map["group"] = checkbox->group;
    }
    return map;
}

// Every request starts on a later turn of the event loop, so that requests made together (quick
// titles) are all queued before the first one looks at them.
struct TrayNextTurn {
    // Not ready on purpose: even an idle queue must go through the event loop once, or the first
    // request would run before its siblings are made.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        // The queued connection matters although the thread is the same: a direct call would
        // resume the coroutine at once, inside await_suspend. The application object must exist
        // and its event loop must run for the request to go on.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

TrayNextTurn trayNextTurn() {
    return {};
}

// The running executable's file name without its extension.
std::string trayExecutableId() {
    // Only the part after the last dot is cut: "a.b.exe" gives "a.b".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}

} // namespace

EncodedTray TrayCodec::encode(const TraySpec& spec) {
    EncodedTray out;
    out.toolTip = spec.toolTip;
    // Numbering restarts with each encode, so equal specs give equal JSON and equal signatures.
    // Separators use up an id too: for an action, a separator and a checkbox, the checkbox gets
    // 1026.
    std::int64_t nextId = 1024;
    for (const TrayMenuItem& item : spec.menu) {
        const std::int64_t id = nextId++;
        out.items.push_back(trayEncodeItem(id, item));
        out.actions.emplace(id, item);
    }
    Json icon = Json::object();
    icon["asset"] = spec.icon.asset;
    icon["isTemplate"] = spec.icon.isTemplate;
    icon["size"] = spec.icon.size;
    icon["position"] = std::string(enumName(spec.icon.position));
    // The signature holds the icon's asset name and not its bytes, so an unchanged tray is
    // recognised without loading an image. The title is left out because it has its own message.
    Json signature = Json::object();
    signature["icon"] = std::move(icon);
    signature["toolTip"] = spec.toolTip;
    signature["menu"] = out.items;
    out.signature = signature.dump();
    return out;
}

// A scale of 1 is the asset itself. Otherwise the folder goes in front of the file name:
// "icon.png" at 2 gives "2.0x/icon.png", "./icon.png" gives the same, and "/icon.png" gives
// "/2.0x/icon.png".
std::string Tray::variantAsset(const std::string& asset, double scale) {
    if (scale == 1.0) return asset;
    char folder[32];
    std::snprintf(folder, sizeof folder, "%.1fx", scale);
    const auto slash = asset.rfind('/');
    if (slash == std::string::npos) return std::string(folder) + "/" + asset;
    const std::string dir = asset.substr(0, slash);
    const std::string file = asset.substr(slash + 1);
    return (dir == "." ? std::string() : dir + "/") + folder + "/" + file;
}

Tray::Tray(ChannelMessenger& messenger, AssetLoader loadAsset)
    : channel_("tray", ChannelSide::application, messenger),
      loadAsset_(loadAsset ? std::move(loadAsset) : AssetLoader(loadAppAsset)) {
    // The handler holds a bare this, so the destructor has to take it off the channel again.
    channel_.setMethodCallHandler([this](MethodCall call) { return handlePlatformCall(std::move(call)); });
}

Tray::~Tray() {
    channel_.setMethodCallHandler({});
}

const Service<Tray> Tray::service{"tray", [] { return std::shared_ptr<Tray>(new Tray); }};

Tray& Tray::instance() {
    return service.get();
}

QCoro::Task<bool> Tray::show(TraySpec spec) {
    // showNow takes the spec by value, so its coroutine frame owns a copy and does not depend on
    // how long this lambda lives.
    return queue_.run<bool>([this, spec = std::move(spec)] { return showNow(spec); });
}

QCoro::Task<void> Tray::setTitle(std::string text) {
    // Stored at once, outside the queue, so that a waiting setTitleNow reads the newest text. With
    // "a" and "b" set in quick succession, the first run sends "b" and the second finds title_
    // already equal and sends nothing.
    pendingTitle_ = std::move(text);
    return queue_.run<void>([this] { return setTitleNow(); });
}

QCoro::Task<void> Tray::openMenu() {
    return queue_.run<void>([this] { return openMenuNow(); });
}

QCoro::Task<bool> Tray::showNow(TraySpec spec) {
    co_await trayNextTurn();
    EncodedTray encoded = TrayCodec::encode(spec);
    // lastSignature_ is empty before the first accepted show and after a failed one; an empty
    // optional equals no string, so both cases go on to a full send.
    if (shown_ && lastSignature_ == encoded.signature) {
        // The same tray: nothing to send, but the new items carry the current callbacks.
        actions_ = std::move(encoded.actions);
        co_return true;
    }
    // The lambda captures by reference, and its coroutine uses those references after each
    // suspension. This holds because the lambda, spec and encoded all live in showNow's frame,
    // which waits for it to finish.
    auto send = [&]() -> QCoro::Task<bool> {
        Json icon = co_await resolveIcon(spec.icon);
        Json args = Json::object();
        args["id"] = trayExecutableId();
        args["icon"] = std::move(icon);
        args["toolTip"] = encoded.toolTip;
        args["title"] = title_;
        args["menu"] = encoded.items;
        Json answer = co_await channel_.invokeMethod("show", std::move(args));
        // Anything but a boolean true, null included, counts as not accepted.
        co_return answer.is_boolean() && answer.get<bool>();
    };
    // An exception is kept as a value here, so that lastSignature_ is reset before the error is
    // thrown on to the caller.
    const Settled<bool> sent = co_await settled(send());
    const bool accepted = sent.value.value_or(false);
    if (accepted) {
        // Replaced only after acceptance: on a refusal or an error actions_ and shown_ keep their
        // values, and the items of the last accepted menu still find their callbacks.
        actions_ = std::move(encoded.actions);
        lastSignature_ = std::move(encoded.signature);
        shown_ = true;
    } else {
        lastSignature_.reset(); // so that the next show sends again
    }
    if (sent.error) std::rethrow_exception(sent.error);
    co_return accepted;
}

// Tries the four scales in order and leaves out those without an asset; if none exists, "reps" is
// an empty array. Any other loading error ends the whole show.
QCoro::Task<Json> Tray::resolveIcon(TrayIcon icon) {
    Json reps = Json::array();
    for (double scale : {1.0, 2.0, 3.0, 4.0}) {
        std::optional<QByteArray> bytes;
        try {
            std::string key = variantAsset(icon.asset, scale);
            bytes = co_await loadAsset_(std::move(key));
        } catch (const AssetNotFoundException&) {
            continue; // a scale the application does not ship
        }
        Json rep = Json::object();
        rep["scale"] = scale;
        // Base64, because a JSON string cannot hold arbitrary bytes.
        rep["bytes"] = bytes->toBase64().toStdString();
        reps.push_back(std::move(rep));
    }
    Json out = Json::object();
    out["isTemplate"] = icon.isTemplate;
    out["size"] = icon.size;
    out["position"] = std::string(enumName(icon.position));
    out["reps"] = std::move(reps);
    co_return out;
}

QCoro::Task<void> Tray::setTitleNow() {
    co_await trayNextTurn();
    // Only the latest text counts: quick calls queued behind this one find it already sent.
    std::string next = pendingTitle_;
    if (next == title_) co_return;
    title_ = std::move(next);
    if (!shown_) co_return; // the next show carries it
    Json args = Json::object();
    args["title"] = title_;
    co_await channel_.invokeMethod("setTitle", std::move(args));
}

QCoro::Task<void> Tray::openMenuNow() {
    co_await trayNextTurn();
    if (!shown_) co_return;
    co_await channel_.invokeMethod("openMenu");
}

// Malformed arguments, unknown ids and unknown methods are answered with null like a success, and
// they raise no event.
QCoro::Task<Json> Tray::handlePlatformCall(MethodCall call) {
    if (call.method == "onIconActivated") {
        events_.add(TrayIconActivated{});
    } else if (call.method == "onMenuRequested") {
        events_.add(TrayMenuRequested{});
    } else if (call.method == "onMenuItemSelected") {
        const Json& args = call.arguments;
        if (!args.is_object()) co_return Json();
        auto id = args.find("id");
        if (id == args.end() || !id->is_number_integer()) co_return Json();
        auto found = actions_.find(id->get<std::int64_t>());
        if (found == actions_.end()) co_return Json(); // a menu that has since been replaced
        // A copy: the callback may lead to a new menu replacing the items.
        const TrayMenuItem item = found->second;
        if (std::holds_alternative<TrayMenuSeparator>(item)) co_return Json();
        if (const auto* action = std::get_if<TrayMenuAction>(&item)) {
            // The callback may be empty, and calling an empty std::function would throw.
            if (action->onSelected) action->onSelected();
        } else if (const auto* checkbox = std::get_if<TrayMenuCheckbox>(&item)) {
            if (checkbox->onChanged) checkbox->onChanged();
        }
        // Raised after the callback has returned and without an id: listeners learn only that an
        // item was chosen.
        events_.add(TrayMenuItemSelected{});
    }
    co_return Json();
}

} // namespace orbelle
