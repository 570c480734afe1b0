#include "app/platform/platform_credentials.h"

#include "app/common/string_utils.h"

namespace orbelle {

std::string platformCredentialKey(std::string_view scope, std::string_view identity, int version) {
    std::string key = "wrenly.platform.";
    key += scope;
    key += ".v" + std::to_string(version) + ".";
    key += toSha256(identity);
    return key;
}

} // namespace orbelle
