// A profile's user script rewrites its configuration before the pipeline runs; and the background
// read of a script file's text.
#pragma once

#include "app/common/service.h"

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorofwd.h>

#include <functional>
#include <optional>
#include <string>

namespace orbelle {

using Json = nlohmann::ordered_json;

// Takes the configuration as JSON text and the script's text; yields the result as JSON text.
using ScriptEvaluator = std::function<QCoro::Task<std::string>(std::string config, std::string script)>;
// The evaluator in use; the native engine's evaluateScript unless replaced.
extern const Service<ScriptEvaluator> scriptEvaluatorService;
ScriptEvaluator& scriptEvaluator();

// Gives `config` an empty "proxy-providers" map when it has none (in the caller's map, before the
// first suspension), runs the script and returns the configuration object it produced. Every
// failure arrives as MessageException with the underlying error's text.
QCoro::Task<Json> handleEvaluate(std::string script, Json& config);

// The file's text, nullopt when no file exists. Fails on a read error or malformed UTF-8.
QCoro::Task<std::optional<std::string>> readTextFileTask(std::string path);

} // namespace orbelle
