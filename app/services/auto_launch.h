// Launch at login through an XDG autostart entry, "$XDG_CONFIG_HOME/autostart/orbelle.desktop"
// (~/.config when XDG_CONFIG_HOME is unset), that starts this executable.
#pragma once

#include "app/common/service.h"

#include <QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orbelle {

// One argument of an Exec line: quoted, with '"', '`', '$' and '\' escaped and '%' doubled, then
// escaped as a string value, so any path stays one argument.
std::string quoteDesktopExecArgument(std::string_view argument);
// The first argument of an Exec value, unquoted; none when the value is malformed.
std::optional<std::string> firstDesktopExecArgument(std::string_view exec);

struct AutostartEntryState {
    std::optional<std::string> program; // the first argument of Exec
    bool hidden = false;                // Hidden=true
    bool disabled = false;              // X-GNOME-Autostart-enabled=false
};
// Reads the keys that decide whether an autostart entry runs, from its [Desktop Entry] group.
AutostartEntryState readAutostartEntry(std::string_view text);

class AutoLaunch {
public:
    struct Environment {
        std::function<std::string()> executablePath; // resolved
        std::function<std::string()> configHome;

        static Environment system();
    };

    explicit AutoLaunch(Environment environment = Environment::system());
    AutoLaunch(const AutoLaunch&) = delete;
    AutoLaunch& operator=(const AutoLaunch&) = delete;

    // The entry exists, starts this executable and is neither hidden nor disabled.
    QCoro::Task<bool> isEnable();
    // Writes the entry atomically; false (logged) when it cannot be written.
    QCoro::Task<bool> enable();
    // Removes the entry; false (logged) when it cannot be removed.
    QCoro::Task<bool> disable();
    // Writes or removes the entry only when its state differs from `wanted`.
    QCoro::Task<void> updateStatus(bool wanted);

    std::string entryPath() const;

private:
    Environment environment_;
    std::optional<std::string> executable_;
    const std::string& executable();
};

extern const Service<AutoLaunch> autoLaunchService;
AutoLaunch& autoLaunch();

} // namespace orbelle
