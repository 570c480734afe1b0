// Reading Clash-format YAML into JSON, with the checks a core makes before it takes a configuration.
#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace orbelle::standin {

using Json = nlohmann::ordered_json;

// A failure the core reports to the application as {"code", "message"}.
class CoreError : public std::runtime_error {
public:
    CoreError(std::string code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// The YAML document as JSON: plain scalars become booleans, numbers and null as YAML reads them,
// quoted ones stay text. Throws CoreError "config_rejected" with the parser's message.
Json parseYaml(const std::string& text);
std::string readTextFile(const std::string& path); // CoreError "file_unreadable" when it cannot

// A configuration the core would run: a mapping whose proxies, groups and rules are well formed and
// whose groups name only known members. Throws CoreError "config_rejected" naming the fault.
void validateClashConfig(const Json& config);

// parseYaml + validateClashConfig over a file.
Json loadClashFile(const std::string& path);

} // namespace orbelle::standin
