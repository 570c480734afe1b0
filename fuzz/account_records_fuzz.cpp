// The account's answers: session, device limit, QR codes and scans, heartbeat, subscription, line
// catalogue, devices and the About channels. Only the records' own errors may come out of the
// readers, a record written back reads unchanged, and the never-failing readers never fail.
#include "app/models/platform_about.h"
#include "app/models/platform_device.h"
#include "app/models/platform_line.h"
#include "app/models/platform_qr.h"
#include "app/models/platform_session.h"
#include "app/models/platform_subscription.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/record_reading.h"

#include <algorithm>
#include <set>

namespace {

using namespace orbelle;

// Writes the record to JSON, reads that with the type's own reader and requires an equal record;
// on failure the record's text is shown.
template <class T> void readsBackThroughItsReader(const T& record, const char* what) {
    fuzz::expect(T::fromJson(toJson(record)) == record, what, toString(record));
}

void checkChannels(const Json& json) {
    const auto channels = PlatformAboutChannel::parseList(json);
    fuzz::expect(channels.size() <= 100, "at most 100 channels");
    std::set<std::string> ids;
    for (const auto& c : channels) {
        // insert().second is false for an id already in the set, so this one condition catches
        // both empty and repeated ids.
        fuzz::expect(!c.id.empty() && ids.insert(c.id).second, "channel ids are filled and unique", c.id);
        fuzz::expect(!c.title.empty(), "channel titles are filled", c.id);
        fuzz::expect(!fuzz::hasControlBytes(c.url) && c.url.find(' ') == std::string::npos,
                     "channel addresses hold no blank or control byte", c.url);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    // Tried on the raw text before any JSON parsing, because a scanned payload need not be JSON.
    if (const auto payload = PlatformQrPayload::tryParse(text)) {
        fuzz::expect(!payload->qrId.empty() && !payload->scanSecret.empty(), "a payload has id and secret");
        // Only id and secret come from the input. The code built around them must produce a text
        // that parses to the same payload, whatever characters the two hold.
        const PlatformQrCode code{payload->qrId, payload->scanSecret, "poll", 0, 2};
        fuzz::expect(PlatformQrPayload::tryParse(code.payload()) == payload, "a shown payload scans back",
                     code.payload());
    }
    const Json json = fuzz::boundedJsonOf(text);
    // Input that is not usable JSON ends the run normally, as the record readers below all need a
    // parsed value.
    if (json.is_discarded()) return 0;
    checkChannels(json);
    // The list is tried both as the whole document and as a member. value() throws on anything but
    // an object, and this call is outside readOrRefuse, hence the check; a missing member is read
    // as null.
    if (json.is_object()) checkChannels(json.value("about_channels", Json()));

    // Each reader has its own readOrRefuse, so a refusal by one still lets the others see the same
    // input.
    fuzz::readOrRefuse([&] { (void)PlatformAuthSession::fromJson(json); });
    fuzz::readOrRefuse([&] { (void)toString(PlatformLoginLimit::fromJson(json)); });
    fuzz::readOrRefuse([&] { (void)PlatformHeartbeat::fromJson(json); });
    fuzz::readOrRefuse([&] { (void)PlatformQrStatus::fromJson(json); });
    fuzz::readOrRefuse([&] { (void)toString(PlatformQrScan::fromJson(json)); });
    fuzz::readOrRefuse([&] {
        // The results of expired() and payload() are discarded: the calls are there to run that
        // code on whatever values the reader accepted.
        const auto code = PlatformQrCode::fromJson(json);
        (void)code.expired();
        (void)code.payload();
        readsBackThroughItsReader(code, "a QR code reads back");
    });
    fuzz::readOrRefuse([&] {
        const auto subscription = PlatformSubscription::fromJson(json);
        (void)subscription.status();
        readsBackThroughItsReader(subscription, "a subscription reads back");
    });
    fuzz::readOrRefuse([&] {
        const auto catalog = PlatformLineCatalog::fromJson(json);
        for (const auto& line : catalog.lines) {
            (void)catalog.showsTag(line);
            // Looking a line up by its own key must find some line; only an empty key may find
            // none.
            fuzz::expect(catalog.lineKeyed(line.key) != nullptr || line.key.empty(), "every key is found",
                         line.key);
        }
        readsBackThroughItsReader(catalog, "a line catalogue reads back");
    });
    fuzz::readOrRefuse([&] {
        const auto summary = PlatformDeviceSummary::fromJson(json);
        for (const auto& device : summary.devices) {
            (void)device.lastActive();
            // Removing a device may lower the count but never raise it or take it below zero. From
            // used = 3 the result must lie in 0 to 3; from a negative count it must be exactly 0.
            const auto fewer = summary.without(device.id);
            fuzz::expect(fewer.used >= 0 && fewer.used <= std::max<std::int64_t>(summary.used, 0),
                         "a removed device frees a slot within the count");
        }
        // Checked on the original summary, as without() gave its result separately.
        readsBackThroughItsReader(summary, "a device summary reads back");
    });
    return 0;
}
