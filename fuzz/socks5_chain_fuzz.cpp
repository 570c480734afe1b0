// The stored SOCKS5 exit: its settings read from JSON and the check that decides whether the core
// may dial them. Only the record's own error may come out of the reader, settings read back
// unchanged, and settings the check passes name one host the core dials exactly as stored.
#include "app/common/errors.h"
#include "app/common/string_utils.h"
#include "app/models/socks5_chain.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace orbelle;

void checkAccepted(const Socks5ChainConfig& config) {
    fuzz::expect(config.port >= 1 && config.port <= 65535, "an accepted port is a port");
    std::string host = trim(config.host);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    fuzz::expect(host.find_first_of("[]/@?# \t\r\n") == std::string::npos,
                 "an accepted host holds no bracket inside, no scheme, user, path or blank", config.host);
    fuzz::expect(config.username.empty() == config.password.empty(), "credentials come in pairs");
    Json node = {{"proxies", Json::array({{{"name", "n"}, {"type", "trojan"}, {"server", "n.example"}}})}};
    applySocks5Chain(node, config, true);
    fuzz::expect(node["proxies"][0]["server"] == host, "the exit dialled is the host stored", config.host);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    // The text as typed into the host field, beside the stored settings it may come with.
    Socks5ChainConfig typed;
    typed.enabled = true;
    typed.host = std::string(text.substr(0, 300));
    if (!typed.issue()) checkAccepted(typed);

    const Json json = fuzz::boundedJsonOf(text);
    if (json.is_discarded()) return 0;
    Socks5ChainConfig read;
    try {
        read = fromJson<Socks5ChainConfig>(json);
    } catch (const JsonReadError&) {
        return 0;
    }
    fuzz::expect(fromJson<Socks5ChainConfig>(toJson(read)) == read, "settings read back unchanged");
    read.enabled = true;
    if (!read.issue()) checkAccepted(read);
    return 0;
}
