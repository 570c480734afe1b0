// The secure-store keys of what the client remembers per platform and account. The identity is
// hashed, so the key names no address or account in the clear.
#pragma once

#include <string>
#include <string_view>

namespace orbelle {

// "wrenly.platform.<scope>.v<version>.<lower-case hex SHA-256 of the identity's UTF-8 bytes>".
std::string platformCredentialKey(std::string_view scope, std::string_view identity, int version = 2);

} // namespace orbelle
