/*
 * Decodes the embedded base64 document into text and reports a build constant telling whether it
 * is the default.
 */
#include "app/platform/builtin_platform_config.h"

#include "app/common/errors.h"
#include "app/platform/platform_crypto.h"

// Defines kBuiltInPlatformConfigBase64, generated from the file named by ORBELLE_PLATFORM_CONFIG.
#include ORBELLE_PLATFORM_CONFIG_DATA

namespace orbelle {

QCoro::Task<std::string> builtInPlatformConfigText() {
    std::string text = decodePlatformBase64(kBuiltInPlatformConfigBase64);
    // Thrown inside a coroutine, so the caller meets it on awaiting the task.
    if (!isValidUtf8(text)) throw FormatException("Invalid UTF-8 text");
    co_return text;
}

bool builtInPlatformConfigIsRepositoryDefault() {
    return kBuiltInPlatformConfigIsDefault;
}

} // namespace orbelle
