// One large generated subscription profile shared by the benchmarks: 5,000 proxies, 300 groups and
// 30,000 rules, with the string shapes real profiles carry (CJK names, quotes, a literal block).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace orbelle::bench {

using Json = nlohmann::ordered_json;

Json generatedProfile();

} // namespace orbelle::bench
