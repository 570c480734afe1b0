// Checks that hold for every shared enumeration's table.
#include "app/enum/app_enum.h"
#include "app/enum/enum.h"
#include "app/enum/override_key.h"
#include "app/enum/proxy_field.h"
#include "app/enum/rule_action.h"
#include "app/enum/state_enum.h"
#include "app/models/record.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace orbelle {
namespace {

// A small enumeration declared by the macro for the EnumList test. Its names mix lower case, an
// underscore with a digit, and a capital, so any change of spelling on the way into the table
// would be noticed.
ORBELLE_ENUM_CLASS(SampleList, first, second_2, Third)

template <class E> class EveryEnumTable : public ::testing::Test {};

using AllEnums = ::testing::Types<
    // Clash-facing
    Mode, LogLevel, TunStack, DnsMode, DnsCacheAlgorithm, FakeIpFilterMode, FindProcessMode,
    InterfaceNameMode, GeodataLoader, IpVersion, LoadBalanceStrategy, GroupType, ExternalControllerStatus,
    RuleProviderBehavior, RuleProviderFormat, ProviderKind, ProfileType, ExtendType, GeoResource, MitmList,
    CoreStatus, CoreEventType, DnsQueryInitiator, RuleAction, GeneralOverrideKey, TunOverrideKey,
    NtpOverrideKey, SnifferOverrideKey, DnsOverrideKey,
    // application side
    TabAnimation, LiquidGlassMode, ProxiesType, ProxiesLayout, ProxyCardType, ProxiesIconStyle,
    ProxiesSortType, AccessControlMode, AccessSortType, RequestFeed, RestoreStrategy, HotAction, IpType,
    SupportPlatform, EditorFontSize, DashboardWidget, KeyboardModifier, IpQualitySource, ProxyFieldKind,
    ProxyField,
    // application state
    ViewMode, NavigationItemMode, PageLabel, TrafficUnit, LineRegion, DelayTestPhase, UpdatingScope,
    LaunchStep, PlatformSyncStep, AuthorizeCode, TunAuthorizationState, FunctionTag, LoadingTag, QueryTag>;
// Runs each typed test below once for every type in the list, so an enumeration gets all of the
// checks by being added to AllEnums.
TYPED_TEST_SUITE(EveryEnumTable, AllEnums);

// Position in the table is the declaration order, and names and wire values each identify one value.
TYPED_TEST(EveryEnumTable, ListsValuesInOrderWithDistinctNamesAndWires) {
    using E = TypeParam;
    // constexpr makes the compiler build the table, so a table that needs run-time work does not
    // compile.
    constexpr auto entries = enumEntries<E>();
    std::set<std::string_view> names, wires;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        // The third entry must have the underlying value 2, for example. An enumerator with a
        // number of its own, or an entry listed out of place, breaks the match between index and
        // value.
        EXPECT_EQ(static_cast<std::size_t>(e.value), i) << e.name;
        EXPECT_FALSE(e.name.empty());
        EXPECT_TRUE(names.insert(e.name).second) << "duplicate name " << e.name;
        // wireOrName() gives the name when an entry has no wire text of its own. Names and wires
        // go into separate sets because the two may well be equal within one entry; only a repeat
        // among names or among wires would make a reverse lookup ambiguous.
        EXPECT_TRUE(wires.insert(e.wireOrName()).second) << "duplicate wire " << e.wireOrName();
        EXPECT_EQ(enumFromName<E>(e.name), e.value);
        EXPECT_EQ(enumFromWire<E>(e.wireOrName()), e.value);
    }
    // An unknown text yields an empty optional from both lookups, whereas reading it as JSON
    // throws, as the next test checks.
    EXPECT_EQ(enumFromName<E>("no such value"), std::nullopt);
    EXPECT_EQ(enumFromWire<E>("no such value"), std::nullopt);
}

// JSON carries the wire value, reads it back, and rejects a text that is no value of the enumeration.
TYPED_TEST(EveryEnumTable, JsonRoundTripsByWireValue) {
    using E = TypeParam;
    for (E v : enumValues<E>()) {
        Json j = toJson(v);
        EXPECT_EQ(j, Json(std::string(enumWire(v))));
        EXPECT_EQ(fromJson<E>(j), v);
        // The readable form is the type name, a dot and the value name, as in SampleList.first. It
        // uses the name even where the JSON text differs from it.
        EXPECT_EQ(toString(v), std::string(enumTypeName<E>()) + "." + std::string(enumName(v)));
    }
    EXPECT_THROW(fromJson<E>(Json("no such value")), JsonReadError);
    // 0 is the underlying value of the first entry, yet it is rejected: JSON numbers are not taken
    // as positions.
    EXPECT_THROW(fromJson<E>(Json(0)), JsonReadError);
}

// The round trips above would still pass if a wire text changed, because they compare the table
// with itself. These literals pin the texts.
TEST(EnumWire, ValuesWithTheirOwnWireText) {
    struct Case {
        std::string_view wire;
        std::string_view want;
    };
    // mips and updateProfiles have a wire text equal to their name, which covers the fallback
    // beside the values with a text of their own.
    const Case cases[] = {
        {enumWire(DnsMode::fakeIp), "fake-ip"},
        {enumWire(DnsMode::redirHost), "redir-host"},
        {enumWire(IpVersion::ipv6Prefer), "ipv6-prefer"},
        {enumWire(LoadBalanceStrategy::stickySessions), "sticky-sessions"},
        {enumWire(GroupType::Selector), "select"},
        {enumWire(GroupType::LoadBalance), "load-balance"},
        {enumWire(ExternalControllerStatus::close), ""},
        {enumWire(ExternalControllerStatus::open), "127.0.0.1:9090"},
        {enumWire(SnifferOverrideKey::sniffHttp), "sniff.HTTP"},
        {enumWire(TunStack::mips), "mips"},
        {enumWire(HotAction::updateProfiles), "updateProfiles"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.wire, c.want);
}

// The closed controller's wire value is the empty text, which must not fall back to the name.
TEST(EnumWire, EmptyWireValueIsARealValue) {
    EXPECT_EQ(toJson(ExternalControllerStatus::close), Json(""));
    EXPECT_EQ(fromJson<ExternalControllerStatus>(Json("")), ExternalControllerStatus::close);
    // "close" is the value's name and not its wire text, so the wire lookup must not find it.
    EXPECT_EQ(enumFromWire<ExternalControllerStatus>("close"), std::nullopt);
    EXPECT_EQ(externalControllerStatusValue(ExternalControllerStatus::open), "127.0.0.1:9090");
}

// A table declared from the enumeration's own list has one entry a name, in order, named as written.
TEST(EnumList, NamesTheValuesAsDeclared) {
    // Checked by the compiler, so the table must be complete at compile time and a wrong count
    // stops the build.
    static_assert(enumEntries<SampleList>().size() == 3);
    EXPECT_EQ(enumTypeName<SampleList>(), "SampleList");
    EXPECT_EQ(enumName(SampleList::first), "first");
    EXPECT_EQ(enumName(SampleList::second_2), "second_2");
    EXPECT_EQ(enumName(SampleList::Third), "Third");
    // The macro takes names only, so the wire text is the name, and enumJsonByWire is false for
    // such a list.
    EXPECT_EQ(enumWire(SampleList::Third), "Third");
    EXPECT_EQ(enumFromName<SampleList>("second_2"), SampleList::second_2);
    EXPECT_FALSE(enumJsonByWire<SampleList>());
}

} // namespace
} // namespace orbelle
