// Modules the program loads from beside itself on first use (the web engine, the camera), so a start
// that never needs them never maps their libraries.
#pragma once

#include <QFunctionPointer>

#include <string_view>

namespace orbelle {

// The function `symbol` of <program dir>/<fileName>, the module kept loaded for the rest of the run;
// null, with a log line saying why, when the module is missing or cannot load.
QFunctionPointer programModuleFunction(const char* fileName, const char* symbol, std::string_view what);

} // namespace orbelle
