// The shared enumerations, each with its table of names and wire values.
#pragma once

#include "enum/enum_table.h"

namespace orbelle {

enum class LogLevel { debug, info, warning, error, silent };
ORBELLE_ENUM(LogLevel, {LogLevel::debug, "debug"}, {LogLevel::info, "info"}, {LogLevel::warning, "warning"},
             {LogLevel::error, "error"}, {LogLevel::silent, "silent"})

} // namespace orbelle
