// The platform configuration the program carries: a build setting
// (-DORBELLE_PLATFORM_CONFIG=<file>), embedded as base64. The repository's default names reserved
// ".example" hosts, and the private halves of its public keys were discarded, so a deployment
// supplies its own document.
#pragma once

#include <QCoroTask>

#include <string>

namespace orbelle {

// The built-in document's text (the loader's built-in source).
QCoro::Task<std::string> builtInPlatformConfigText();
// Whether this build carries the repository's default document.
bool builtInPlatformConfigIsRepositoryDefault();

} // namespace orbelle
