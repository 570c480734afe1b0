/*
 * Runs a configuration through a user script and checks that an object comes back, and reads
 * script files on a worker. handleEvaluate turns the configuration into text, passes it to the
 * replaceable evaluator and parses the answer, folding failures into one exception type.
 */
#include "app/plugins/kelp_api/script_eval.h"

#include "app/common/async_utils.h"
#include "app/common/errors.h"
#include "app/common/json.h"
#include "app/common/settled_task.h"
#include "app/plugins/kelp_api/kelp_lib.h"

#include <QFile>
#include <QStringDecoder>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <filesystem>

namespace orbelle {
namespace {

std::optional<std::string> readTextFile(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Cannot read " + path + ": " + file.errorString().toStdString());
    // readAll returns whatever it managed to read, so only the error state tells a short read from
    // a complete one.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Cannot read " + path + ": " + file.errorString().toStdString());
    // Stateless makes a sequence cut off at the end of the file count as an error instead of being
    // held for a next call. The decoded text is dropped; the caller gets the original bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder(bytes));
    if (decoder.hasError()) throw FormatException("Invalid UTF-8 in " + path);
    return bytes.toStdString();
}

QFuture<std::optional<std::string>> runReadTextFile(std::string path) {
    return runOnWorker<std::optional<std::string>>([path = std::move(path)] { return readTextFile(path); });
}

QCoro::Task<std::string> evaluateWithNativeEngine(std::string config, std::string script) {
    // The evaluator takes config first and the engine takes script first. Both are strings, so the
    // compiler would not notice a swap.
    co_return co_await kelpLib().evaluateScript(std::move(script), std::move(config));
}

} // namespace

const Service<ScriptEvaluator> scriptEvaluatorService{
    "scriptEvaluator", [] { return std::make_shared<ScriptEvaluator>(evaluateWithNativeEngine); }};

ScriptEvaluator& scriptEvaluator() {
    return scriptEvaluatorService.get();
}

QCoro::Task<Json> handleEvaluate(std::string script, Json& config) {
    auto providers = config.find("proxy-providers");
    // An explicit null is replaced like a missing key; this precedes dump, so the script sees the
    // empty map.
    if (providers == config.end() || providers->is_null()) config["proxy-providers"] = Json::object();
    // The closure stays a named local because its coroutine reaches config and script through it
    // after suspending.
    auto evaluate = [&config, &script]() -> QCoro::Task<Json> {
        std::string text = config.dump();
        std::string output = co_await scriptEvaluator()(std::move(text), std::move(script));
        Json result = parseBoundedJson(output);
        if (!result.is_object()) throw MessageException("script did not return a configuration object");
        co_return result;
    };
    Settled<Json> evaluated = co_await settled(evaluate());
    if (evaluated.error) throw MessageException(errorText(evaluated.error));
    co_return evaluated.take();
}

QCoro::Task<std::optional<std::string>> readTextFileTask(std::string path) {
    co_return co_await runReadTextFile(std::move(path));
}

} // namespace orbelle
