/*
 * Gives channel handlers typed access to a call's arguments and one place where their failures
 * become answers. The readers look a key up through find and throw ArgumentError with the bare
 * key, and answerPluginCall, which knows the method name, puts the two together in the message.
 */
#include "runner/plugin_arguments.h"

#include "app/plugins/channel/method_channel.h"

namespace orbelle {

Arguments::Arguments(const Json& values) : values_(values.is_object() ? values : Json::object()) {}

// The pointer leads into values_, so it is good only while this Arguments lives.
const Json* Arguments::find(const char* key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

// A key present with null counts here, though the optional readers give none for it.
bool Arguments::has(const char* key) const {
    return find(key) != nullptr;
}

std::optional<double> Arguments::optionalDouble(const char* key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_number()) throw ArgumentError(key);
    return value->get<double>();
}

std::optional<std::int64_t> Arguments::optionalInt(const char* key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    // Integers are read directly, since a detour through double would lose digits above 2^53. A
    // fractional number is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (!value->is_number()) throw ArgumentError(key);
    return static_cast<std::int64_t>(value->get<double>());
}

std::optional<std::string> Arguments::optionalString(const char* key) const {
    const Json* value = find(key);
    if (!value || value->is_null()) return std::nullopt;
    if (!value->is_string()) throw ArgumentError(key);
    return value->get<std::string>();
}

bool Arguments::requiredBool(const char* key) const {
    const Json* value = find(key);
    if (!value || !value->is_boolean()) throw ArgumentError(key);
    return value->get<bool>();
}

double Arguments::requiredDouble(const char* key) const {
    const Json* value = find(key);
    // An integer passes too: 3 reads as 3.0.
    if (!value || !value->is_number()) throw ArgumentError(key);
    return value->get<double>();
}

std::string Arguments::requiredString(const char* key) const {
    const Json* value = find(key);
    if (!value || !value->is_string()) throw ArgumentError(key);
    return value->get<std::string>();
}

Json answerPluginCall(const std::string& method, const std::function<Json()>& handler) {
    try {
        return handler();
    } catch (const ArgumentError& e) {
        // A missing "size" in "show" answers "show: size". The specific types must stay above
        // std::exception, which would otherwise take them and answer "unsupported".
        throw PlatformException("bad_args", method + ": " + e.key());
    } catch (const PluginError& e) {
        throw PlatformException(e.code(), e.message());
    } catch (const MissingPluginException&) {
        throw;
    } catch (const PlatformException&) {
        throw;
    } catch (const std::exception& e) {
        throw PlatformException("unsupported", e.what());
    }
}

} // namespace orbelle
