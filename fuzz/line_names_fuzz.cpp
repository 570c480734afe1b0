// Proxy names from the subscription as the line rows read them: no name may crash the readers, a
// country is two capital letters, and every text that comes out is valid UTF-8 when the name was.
#include "app/models/line_names.h"
#include "fuzz/fuzz_input.h"

#include <QString>

namespace {

bool validUtf8(const std::string& s) {
    return QString::fromStdString(s).toStdString() == s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name = orbelle::fuzz::textOf(data, size);
    if (name.size() > 4096) return 0;
    const auto country = orbelle::simpleLineCountry(name);
    if (country)
        orbelle::fuzz::expect(country->size() == 2 && (*country)[0] >= 'A' && (*country)[0] <= 'Z' &&
                                  (*country)[1] >= 'A' && (*country)[1] <= 'Z',
                              "a country is two capital letters", *country);
    const orbelle::SimpleLineName short_ = orbelle::simpleLineName(name);
    const orbelle::SimpleLineRoute route = orbelle::simpleLineRoute(name, nullptr);
    if (validUtf8(std::string(name))) {
        orbelle::fuzz::expect(validUtf8(orbelle::simpleLineTitle(name)), "the title is UTF-8");
        orbelle::fuzz::expect(validUtf8(short_.shortName), "the short name is UTF-8");
    }
    orbelle::fuzz::expect(!route.label || !route.label->empty(), "an empty route label is none");
    orbelle::fuzz::expect(!route.label || route.relay == true, "only a relay has a route label");
    return 0;
}
