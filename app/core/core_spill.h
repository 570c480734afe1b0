// Spilled responses: an answer too large for one socket message is written by the core into the
// "responses" folder of the home directory, and the message only names the file. The file must lie
// directly in that folder once links are resolved; it is read and decoded on a worker, then deleted.
#pragma once

#include "app/core/core_protocol.h"

#include <QCoroTask>

#include <optional>
#include <string>

namespace orbelle {

// The canonical file `path` names, when it lies directly in "<homeDir>/responses" after resolving links.
std::optional<std::string> coreSpillFile(const std::string& path, const std::string& homeDir);
bool isCoreSpillPath(const std::string& path, const std::string& homeDir);

// Deletes the file `value` names when it is text naming a spill file; file-system errors are ignored.
QCoro::Task<void> discardSpilledFile(Json value);
// The response's "file", then its "result".
QCoro::Task<void> discardSpilledResponse(CoreMethodResponse response);

// The complete response behind a spilled one; never throws: failures come back as "spill_error".
QCoro::Task<CoreMethodResponse> resolveSpilledResponse(CoreMethodResponse response, CoreMethod method);

// The document with the result model of `method` applied to its "result" ("connection.list" only).
Json withResultModel(CoreMethod method, Json document);

} // namespace orbelle
