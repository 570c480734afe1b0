#include "app/services/auto_launch.h"

#include "app/common/file_ops.h"
#include "app/common/print.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orbelle {

namespace fs = std::filesystem;

std::string quoteDesktopExecArgument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The value is a string first: its own escapes come on top of the quoting.
    std::string value;
    value.reserve(quoted.size());
    for (char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

namespace {

// Undoes the string-value escapes of a desktop entry value.
std::string unescapeDesktopValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            out += '\\';
            out += next;
        }
    }
    return out;
}

std::string_view trimDesktopSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<std::string> firstDesktopExecArgument(std::string_view exec) {
    const std::string value = unescapeDesktopValue(exec);
    std::size_t i = 0;
    while (i < value.size() && value[i] == ' ')
        ++i;
    if (i == value.size()) return std::nullopt;
    std::string argument;
    if (value[i] == '"') {
        for (++i; i < value.size(); ++i) {
            const char c = value[i];
            if (c == '"') break;
            if (c == '\\' && i + 1 < value.size()) {
                const char next = value[i + 1];
                if (next == '"' || next == '`' || next == '$' || next == '\\') {
                    argument += next;
                    ++i;
                    continue;
                }
                return std::nullopt; // no other escape is allowed inside quotes
            }
            if (c == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
            argument += c;
        }
        if (i == value.size()) return std::nullopt; // unterminated quote
    } else {
        for (; i < value.size() && value[i] != ' '; ++i) {
            if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
            argument += value[i];
        }
    }
    return argument;
}

AutostartEntryState readAutostartEntry(std::string_view text) {
    AutostartEntryState state;
    bool inEntry = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trimDesktopSpaces(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trimDesktopSpaces(line.substr(0, eq));
        const std::string_view value = trimDesktopSpaces(line.substr(eq + 1));
        if (key == "Exec")
            state.program = firstDesktopExecArgument(value);
        else if (key == "Hidden")
            state.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            state.disabled = value == "false";
    }
    return state;
}

AutoLaunch::Environment AutoLaunch::Environment::system() {
    Environment environment;
    environment.executablePath = [] {
        std::error_code ec;
        const fs::path resolved = fs::canonical("/proc/self/exe", ec);
        return ec ? std::string() : resolved.string();
    };
    environment.configHome = [] {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (config && *config == '/') return std::string(config);
        const char* home = std::getenv("HOME");
        return std::string(home ? home : "") + "/.config";
    };
    return environment;
}

AutoLaunch::AutoLaunch(Environment environment) : environment_(std::move(environment)) {}

const std::string& AutoLaunch::executable() {
    if (!executable_) executable_ = environment_.executablePath();
    return *executable_;
}

std::string AutoLaunch::entryPath() const {
    return environment_.configHome() + "/autostart/orbelle.desktop";
}

QCoro::Task<bool> AutoLaunch::isEnable() {
    std::ifstream in(entryPath(), std::ios::binary);
    if (!in) co_return false;
    std::ostringstream text;
    text << in.rdbuf();
    const AutostartEntryState state = readAutostartEntry(text.str());
    co_return state.program&&* state.program == executable() && !state.hidden && !state.disabled;
}

QCoro::Task<bool> AutoLaunch::enable() {
    const std::string program = executable();
    if (program.empty()) {
        commonPrint().log("Launch at login: the program's path is unknown", LogLevel::warning);
        co_return false;
    }
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Orbelle VPN\n"
                        "Exec=" +
                        quoteDesktopExecArgument(program) +
                        "\n"
                        "Icon=orbelle\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n";
    try {
        co_await writeAsStringAtomically(entryPath(), std::move(entry));
        co_return true;
    } catch (const std::exception& e) {
        commonPrint().log(std::string("Launch at login could not be turned on: ") + e.what(),
                          LogLevel::warning);
        co_return false;
    }
}

QCoro::Task<bool> AutoLaunch::disable() {
    std::error_code ec;
    fs::remove(entryPath(), ec);
    if (ec) {
        commonPrint().log("Launch at login could not be turned off: " + ec.message(), LogLevel::warning);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> AutoLaunch::updateStatus(bool wanted) {
    // Awaited before the test: GCC 12 leaks the frame of a task awaited inside a condition.
    const bool enabled = co_await isEnable();
    if (enabled == wanted) co_return;
    if (wanted)
        co_await enable();
    else
        co_await disable();
}

const Service<AutoLaunch> autoLaunchService{"autoLaunch"};

AutoLaunch& autoLaunch() {
    return autoLaunchService.get();
}

} // namespace orbelle
