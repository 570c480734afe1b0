// The secure-store keys of what the client remembers per platform and account. The identity is
// hashed, so the key names no address or account in the clear.
#pragma once

#include <qcoro/qcorofwd.h>

#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// "wrenly.platform.<scope>.v<version>.<lower-case hex SHA-256 of the identity's UTF-8 bytes>".
std::string platformCredentialKey(std::string_view scope, std::string_view identity, int version = 2);

// Scheme, host and port of an origin or URL ("https://api.example:8443"), as keys hash it; a text
// without a host is kept as it is.
std::string platformOriginText(std::string_view url);

class SecureStore;

// Moves an earlier layout's entry to `key` once: the first legacy key holding a value wins (with its
// companion entries, legacy + suffix, copied to key + suffix), key + ".migrated" records the run, and
// every legacy entry is deleted. A store error leaves the marker unwritten, so it runs again.
QCoro::Task<void> migratePlatformCredential(SecureStore& storage, std::string key,
                                            std::vector<std::string> legacyKeys,
                                            std::vector<std::string> suffixes = {});

} // namespace orbelle
