/*
 * Replaces a response that merely names a file by the full document stored in that file. The path
 * is first checked against the home directory's responses folder, then a worker reads, parses,
 * converts and deletes the file, and the caller's coroutine turns the document into a response.
 * Failures along the way become an error response with the original id. The discard functions
 * apply the same path check and delete without reading.
 */
#include "app/core/core_spill.h"

#include "app/common/app_path.h"
#include "app/common/async_utils.h"
#include "app/models/core_records.h"

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace orbelle {
namespace fs = std::filesystem;
namespace {

// Carries a failure as text, so that a bad file does not throw through the worker's future.
struct SpillRead {
    Json document;
    std::string error; // empty on success
};

// Runs on the worker: read, decode, convert, and delete whatever happened.
SpillRead readSpillFile(const std::string& file, CoreMethod method) {
    SpillRead out;
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) throw std::runtime_error("Unable to read spilled response " + file);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) throw std::runtime_error("Unable to read spilled response " + file);
        Json document = parseBoundedJson(bytes); // rejects malformed UTF-8
        if (!document.is_object()) throw std::runtime_error("Spilled response is not an object");
        // Converted here, on the worker, so that a long connection list does not hold up the
        // caller's thread.
        out.document = withResultModel(method, std::move(document));
    } catch (const std::exception& e) {
        out.error = e.what();
    }
    // The stream was closed when the try block ended. Removal also follows a failed read or parse,
    // so such a file cannot be tried a second time.
    std::error_code ignored;
    fs::remove(file, ignored);
    return out;
}

QFuture<SpillRead> startSpillRead(std::string file, CoreMethod method) {
    return runOnWorker<SpillRead>([file = std::move(file), method] { return readSpillFile(file, method); });
}

// Keeps the id so that the answer still matches its request; result stays null and file is
// dropped.
CoreMethodResponse spillFailure(const CoreMethodResponse& response, std::string message) {
    CoreMethodResponse failed;
    failed.id = response.id;
    failed.error = CoreMethodError{core_error::spillError, std::move(message), nullptr};
    return failed;
}

} // namespace

// Both paths are resolved before they are compared. With home /h, /h/responses/a.json passes,
// while /h/responses/../a.json resolves to /h/a.json and /h/responses/sub/a.json has sub as its
// parent, so both are refused. A link in the folder that points elsewhere is judged by its target.
std::optional<std::string> coreSpillFile(const std::string& path, const std::string& homeDir) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(fs::path(homeDir) / "responses", ec);
    if (ec) return std::nullopt;
    const fs::path file = fs::weakly_canonical(fs::path(path), ec);
    if (ec || file.parent_path() != folder || file.filename().empty()) return std::nullopt;
    return file.string();
}

bool isCoreSpillPath(const std::string& path, const std::string& homeDir) {
    return coreSpillFile(path, homeDir).has_value();
}

// Takes its argument by value because the coroutine suspends before using it, when a caller's
// object might be gone.
QCoro::Task<void> discardSpilledFile(Json value) {
    if (!value.is_string()) co_return;
    const std::string home = co_await appPath().homeDirPath();
    if (auto file = coreSpillFile(value.get<std::string>(), home)) {
        std::error_code ignored;
        fs::remove(*file, ignored);
    }
}

QCoro::Task<void> discardSpilledResponse(CoreMethodResponse response) {
    if (response.file) co_await discardSpilledFile(Json(*response.file));
    // The result may be ordinary text; unless it resolves to a file directly in the folder,
    // nothing is deleted.
    co_await discardSpilledFile(response.result);
}

QCoro::Task<CoreMethodResponse> resolveSpilledResponse(CoreMethodResponse response, CoreMethod method) {
    if (!response.file) co_return response;
    std::string failure;
    try {
        const std::string home = co_await appPath().homeDirPath();
        auto file = coreSpillFile(*response.file, home);
        // A file outside the folder is neither read nor deleted, just reported.
        if (!file)
            co_return spillFailure(response, "Core answered with a file outside its spill directory: " +
                                                 *response.file);
        SpillRead read = co_await startSpillRead(*file, method);
        if (read.error.empty()) {
            CoreMethodResponse resolved = CoreMethodResponse::fromJson(std::move(read.document));
            // The id of the socket message wins over whatever id the file holds, since the caller
            // matches on the former.
            resolved.id = response.id;
            co_return resolved;
        }
        failure = read.error;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    co_return spillFailure(response, failure);
}

Json withResultModel(CoreMethod method, Json document) {
    if (method != CoreMethod::connectionList || !document.is_object()) return document;
    auto error = document.find("error");
    auto file = document.find("file");
    // A null error or file counts as absent, so a document with "error":null is still converted. A
    // real error, or a response that is itself spilled, passes through unchanged.
    if ((error != document.end() && !error->is_null()) || (file != document.end() && !file->is_null()))
        return document;
    Json records = Json::array();
    const Json result = document.contains("result") ? document["result"] : Json();
    for (const TrackerInfo& info : trackerInfosOf(result))
        records.push_back(toJson(info));
    document["result"] = std::move(records);
    return document;
}

} // namespace orbelle
