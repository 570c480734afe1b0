// The YAML text of the core configuration, written by our own emitter over an ordered JSON tree:
// block style, keys in map order, every string double-quoted or a literal block, so the core never
// reads a string as another type.
#pragma once

#include "app/common/service.h"

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorofwd.h>

#include <string>

namespace orbelle {

using Json = nlohmann::ordered_json;

// The whole document; the text ends with a line feed.
std::string writeYaml(const Json& value);

// The process-wide encoder the configuration pipeline goes through.
class Yaml {
public:
    std::string writeYaml(const Json& value) const;
};
extern const Service<Yaml> yamlService;
Yaml& yaml();

// writeYaml on a background worker; the value is copied there.
QCoro::Task<std::string> encodeYamlTask(Json value);

} // namespace orbelle
