/*
 * Sends the user's key bindings to the engine library and runs the matching action when an event
 * comes back. Changes of the bindings and of the recording flag both end in scheduleUpdate(),
 * which queues a registration; the queued run reads the state at its own turn, so the last one in
 * the queue works with the latest bindings. The numeric value of a HotAction is the id in both
 * directions: toHotKeySpec() writes it, and events and failures are mapped back by it. Refused
 * keys end up in the state as messages per action.
 */
#include "app/manager/hot_key_manager.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/manager/startup_hooks.h"
#include "app/plugins/kelp_api/kelp_lib.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/provider.h"
#include "app/providers/state/proxies_state.h"
#include "vessa_ui/foundation/focus.h"

#include <QShortcut>

#include <utility>

namespace orbelle {

namespace {

// Upper bound for turning an id back into a HotAction: 0 to 11 pass, 12 and above are dropped. It
// has to grow with the enum, or a new action with the value 12 would be registered while its
// events are ignored.
constexpr std::uint32_t kHotActionCount = 12;

// Each modifier of the settings as the hot-key service names it.
constexpr std::pair<KeyboardModifier, HotKeyModifier> kHotKeyModifiers[] = {
    {KeyboardModifier::alt, HotKeyModifier::alt},
    {KeyboardModifier::capsLock, HotKeyModifier::capsLock},
    {KeyboardModifier::control, HotKeyModifier::control},
    {KeyboardModifier::fn, HotKeyModifier::fn},
    {KeyboardModifier::meta, HotKeyModifier::meta},
    {KeyboardModifier::shift, HotKeyModifier::shift},
};

HotKeyModifier hotKeyModifierOf(KeyboardModifier modifier) {
    for (const auto& [setting, hotKey] : kHotKeyModifiers)
        if (setting == modifier) return hotKey;
    // Reached only by a modifier without a row in the table, which then registers as Ctrl; a new
    // KeyboardModifier therefore needs its own row.
    return HotKeyModifier::control;
}

} // namespace

std::optional<HotKeySpec> toHotKeySpec(const HotKeyAction& action) {
    if (!action.key || action.modifiers.empty()) return std::nullopt;
    HotKeySpec spec;
    // This id comes back in hot-key events and in registration failures, where it is cast to the
    // action again.
    spec.id = static_cast<std::uint32_t>(action.action);
    spec.key = static_cast<std::uint32_t>(*action.key);
    for (KeyboardModifier modifier : action.modifiers)
        spec.modifiers.push_back(hotKeyModifierOf(modifier));
    return spec;
}

HotKeyManager::HotKeyManager(ProviderContainer& container, QWidget* window) : container_(container) {
    // Window-local: Ctrl+W hides the window and never exits. (Escape, the desktop's back, is the
    // root navigator's own shortcut.)
    if (window) {
        closeShortcut_ = new QShortcut(vessa::controlSingleActivator(Qt::Key_W).sequence(), window);
        closeShortcut_->setContext(Qt::WindowShortcut);
        closeShortcut_->setAutoRepeat(true);
        // The shortcut is also the context object, so the connection ends with it. As the
        // destructor deletes the shortcut, the captured pointer isn't used after the manager is
        // gone.
        QObject::connect(closeShortcut_, &QShortcut::activated, closeShortcut_,
                         [this] { detachFor(life_, startupHooks()[launch::handleClose](false)); });
    }

    // Placed after the shortcut on purpose of order: Ctrl+W works in safe mode too, while none of
    // the listeners below is installed and so nothing gets registered.
    if (container_.read(safeModeProvider)) return;
    try {
        subscriptions_.add(kelpLib().hotKeyEvents().listen(
            [this](const std::uint32_t& index) { handleHotKey(index); },
            [](std::exception_ptr error) {
                commonPrint().log("hotkey events unavailable: " + compactError(error), LogLevel::warning);
            }));
    } catch (const std::logic_error& error) { // the engine library is not initialised
        // Only the event stream is lost in this case; the listeners below are still installed, and
        // registration reports its own errors.
        commonPrint().log("hotkey events unavailable: " + compactError(error), LogLevel::warning);
    }
    subscriptions_.add(container_.listen(
        hotKeyActionsProvider,
        [this](const std::vector<HotKeyAction>*, const std::vector<HotKeyAction>& bindings) {
            // The listener fires at once on construction, when no list is remembered yet, so the
            // first registration is scheduled even for an empty list. After that, an equal list is
            // skipped.
            if (lastBindings_ && *lastBindings_ == bindings) return;
            lastBindings_ = bindings;
            scheduleUpdate();
        },
        true));
    subscriptions_.add(
        container_.listen(hotKeyRecordingProvider, [this](const bool* previous, const bool& recording) {
            if (previous && *previous == recording) return;
            scheduleUpdate();
        }));
}

HotKeyManager::~HotKeyManager() {
    // The window may have deleted the shortcut already; the QPointer is then null, and deleting
    // null does nothing.
    delete closeShortcut_.data();
}

void HotKeyManager::scheduleUpdate() {
    // The registration is queued behind earlier ones; the manager may be gone by its turn.
    detachFor(life_,
              updates_.run<void>([this, owner = TaskGuard(life_)] { return updateIfAlive(this, owner); }));
}

// Static, with the manager passed as a pointer, because its turn in the queue may come after the
// manager's end: the guard is checked before the pointer is used.
QCoro::Task<void> HotKeyManager::updateIfAlive(HotKeyManager* self, TaskGuard owner) {
    if (owner.alive()) co_await self->updateHotKeys();
}

QCoro::Task<void> HotKeyManager::updateHotKeys() {
    const TaskGuard owner = life_;
    // Read once and used again after the await, since the flag may change meanwhile and the
    // decision to publish must match what this run registered.
    const bool recording = container_.read(hotKeyRecordingProvider);
    std::vector<HotKeySpec> specs;
    // While recording, the list stays empty but is still sent, which is what releases the keys
    // registered before.
    if (!recording) {
        for (const HotKeyAction& binding : container_.read(hotKeyActionsProvider))
            if (auto spec = toHotKeySpec(binding)) specs.push_back(std::move(*spec));
    }
    std::map<HotAction, std::string> failures = co_await registerSpecs(std::move(specs));
    // A recording run tried no binding, so it leaves the failures of the last real registration in
    // the state.
    if (!owner.alive() || recording) co_return;
    // Also set when the map is empty, which clears messages of keys that now register.
    container_.notifier(hotKeyFailuresProvider).setState(std::move(failures));
}

// Uses no member and owns its list, so it can run to its end even if the manager is destroyed
// during the await.
QCoro::Task<std::map<HotAction, std::string>> HotKeyManager::registerSpecs(std::vector<HotKeySpec> specs) {
    std::map<HotAction, std::string> failures;
    // Copies the list instead of moving it, because the error branch below still needs the ids.
    auto registration = [specs] { return kelpLib().setHotKeys(specs); };
    Settled<std::vector<HotKeyFailure>> outcome =
        co_await settle<std::vector<HotKeyFailure>>(std::move(registration));
    if (outcome.error) {
        // A registration that failed as a whole leaves every key unregistered.
        const std::string error = compactError(outcome.error);
        commonPrint().log("update hotkeys failed: " + error, LogLevel::warning);
        // Each requested action gets the same message: three specs and one failed call give three
        // entries.
        for (const HotKeySpec& spec : specs)
            if (spec.id < kHotActionCount) failures[static_cast<HotAction>(spec.id)] = error;
        co_return failures;
    }
    // Here the call itself succeeded and the list names just the refused keys, so actions absent
    // from the map were registered.
    for (const HotKeyFailure& failure : outcome.take()) {
        if (failure.id >= kHotActionCount) continue;
        const auto action = static_cast<HotAction>(failure.id);
        failures[action] = failure.message;
        commonPrint().log("hotkey " + std::string(enumName(action)) + " not registered: " + failure.message,
                          LogLevel::warning);
    }
    co_return failures;
}

void HotKeyManager::handleHotKey(std::uint32_t index) {
    if (index >= kHotActionCount) return;
    ProviderContainer& c = container_;
    switch (static_cast<HotAction>(index)) {
    case HotAction::start:
        c.notifier(setupActionProvider).toggleRunning();
        break;
    case HotAction::view:
        detachFor(life_, c.notifier(systemActionProvider).updateVisible());
        break;
    case HotAction::mode:
        c.notifier(commonActionProvider).updateMode();
        break;
    case HotAction::proxy:
        c.notifier(systemActionProvider).updateSystemProxy();
        break;
    case HotAction::tun:
        c.notifier(systemActionProvider).updateTun();
        break;
    case HotAction::ruleMode:
        c.notifier(setupActionProvider).changeMode(Mode::rule);
        break;
    case HotAction::globalMode:
        c.notifier(setupActionProvider).changeMode(Mode::global);
        break;
    case HotAction::directMode:
        c.notifier(setupActionProvider).changeMode(Mode::direct);
        break;
    case HotAction::delayTest:
        // The groups are read when the key fires, so the test covers those current at that moment.
        detachFor(life_, c.notifier(proxiesActionProvider)
                             .delayTestGroups(c.read(currentGroupsStateProvider).value.items()));
        break;
    case HotAction::updateProfiles:
        // The lambda is called on the spot and its closure is gone when this statement ends, while
        // the coroutine may still be running. It must therefore capture nothing; whatever it needs
        // has to come in as a parameter.
        detachFor(life_, []() -> QCoro::Task<void> {
            co_await globalState().safeRun<void>([] { return startupHooks()[launch::updateProfiles](); });
        }());
        break;
    case HotAction::copyEnv:
        detachFor(life_, c.notifier(systemActionProvider).copyProxyEnv());
        break;
    case HotAction::exit:
        detachFor(life_, startupHooks()[launch::handleExit](true));
        break;
    }
}

} // namespace orbelle
