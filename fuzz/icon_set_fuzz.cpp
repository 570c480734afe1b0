// A downloaded icon-set document. A refusal is the reader's own FormatException; what it keeps are
// distinct http(s) icons whose names hold no control bytes.
#include "app/common/errors.h"
#include "app/models/content_records.h"
#include "fuzz/fuzz_input.h"

#include <QUrl>

#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelle;
    ParsedIconSet set;
    try {
        set = parseIconSet(fuzz::textOf(data, size));
    } catch (const FormatException&) {
        return 0;
    }
    fuzz::expect(!set.icons.empty(), "an icon set has icons");
    fuzz::expect(!fuzz::hasControlBytes(set.name), "an icon set's name holds no control byte", set.name);
    std::set<std::string> urls;
    for (const IconSetIcon& icon : set.icons) {
        fuzz::expect(!fuzz::hasControlBytes(icon.name), "an icon's name holds no control byte", icon.name);
        fuzz::expect(urls.insert(icon.url).second, "icons are distinct", icon.url);
        const QUrl url(QString::fromStdString(icon.url));
        fuzz::expect((url.scheme().toLower() == "http" || url.scheme().toLower() == "https") &&
                         !url.host().isEmpty(),
                     "an icon is an http(s) address with a host", icon.url);
    }
    return 0;
}
