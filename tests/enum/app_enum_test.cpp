/*
 * Pins the fixed tables behind the application-side enumerations to literal values, and checks a
 * few rules that hold across a whole enumeration. Tests that loop over enumValues also cover a
 * value added later, while tests with a written count or list fail until they are updated with it.
 * Lookups that return spans pass through toVector before they are compared. The tests share no
 * state and can run in any order.
 */
#include "app/enum/app_enum.h"
#include "app/enum/proxy_field.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace orbelle {
namespace {

// std::span has no operator==, so the elements are copied into a vector, which GoogleTest can
// compare and print. T is deduced from the argument, so the lookup must return a span of const
// elements itself; nothing is converted to one here.
template <class T> std::vector<T> toVector(std::span<const T> s) {
    return {s.begin(), s.end()};
}

TEST(AppEnums, EditorFontSizes) {
    EXPECT_EQ(fontSize(EditorFontSize::standard), 16);
    EXPECT_EQ(fontSize(EditorFontSize::large), 18);
    EXPECT_EQ(fontSize(EditorFontSize::extraLarge), 20);
}

TEST(AppEnums, DashboardWidgetPlatforms) {
    using P = SupportPlatform;
    constexpr auto values = enumValues<P>();
    const std::vector<P> all(values.begin(), values.end());
    // Support on all platforms is the default here. A widget added with a narrower list fails
    // until it gets a branch of its own.
    for (DashboardWidget w : enumValues<DashboardWidget>()) {
        SCOPED_TRACE(std::string(enumName(w)));
        auto got = toVector(platforms(w));
        if (w == DashboardWidget::vpnButton)
            EXPECT_EQ(got, std::vector<P>{P::Android});
        else if (w == DashboardWidget::networkTakeover)
            EXPECT_EQ(got, (std::vector<P>{P::Linux, P::MacOS, P::Windows}));
        else
            EXPECT_EQ(got, all);
    }
}

TEST(AppEnums, ModifierPhysicalKeys) {
    using V = std::vector<std::uint32_t>;
    // Vectors compare element by element, so the order of the codes counts too. capsLock and fn
    // have a single code, the other four modifiers have two.
    EXPECT_EQ(toVector(physicalKeys(KeyboardModifier::alt)), (V{0x700E2, 0x700E6}));
    EXPECT_EQ(toVector(physicalKeys(KeyboardModifier::capsLock)), (V{0x70039}));
    EXPECT_EQ(toVector(physicalKeys(KeyboardModifier::control)), (V{0x700E0, 0x700E4}));
    EXPECT_EQ(toVector(physicalKeys(KeyboardModifier::fn)), (V{0x12}));
    EXPECT_EQ(toVector(physicalKeys(KeyboardModifier::meta)), (V{0x700E3, 0x700E7}));
    EXPECT_EQ(toVector(physicalKeys(KeyboardModifier::shift)), (V{0x700E1, 0x700E5}));
}

TEST(AppEnums, IpQualitySourcesNameDistinctDomains) {
    std::set<std::string_view> domains;
    for (IpQualitySource s : enumValues<IpQualitySource>()) {
        auto d = ipQualitySourceValue(s);
        EXPECT_NE(d.find('.'), std::string_view::npos) << d;
        // insert() reports false in second when the domain is already in the set, so two sources
        // with the same domain fail at the later one.
        EXPECT_TRUE(domains.insert(d).second) << d;
    }
    // Fixes the number of sources; a new one needs this figure raised.
    EXPECT_EQ(domains.size(), 6u);
}

TEST(AppEnums, CurrentPlatformIsTheBuildsOwn) {
    // Holds for a Linux build only, which is the target this test expects.
    EXPECT_EQ(currentPlatform(), SupportPlatform::Linux);
}

TEST(ProxyField, PathsAndKinds) {
    using V = std::vector<std::string_view>;
    // The count guards the table as a whole, since the cases below sample only ten of its fields.
    EXPECT_EQ(enumValues<ProxyField>().size(), 85u);
    struct Case {
        ProxyField field;
        V path;
        ProxyFieldKind kind;
    };
    // A path lists the keys from the outermost inwards. wsHost extends the path of wsHeaders by
    // "Host", so a text field sits inside what another field edits as a map. obfs and obfsSecret
    // have the same path and differ only in kind.
    const Case cases[] = {
        {ProxyField::username, {"username"}, ProxyFieldKind::text},
        {ProxyField::privateKey, {"private-key"}, ProxyFieldKind::secret},
        {ProxyField::alterId, {"alterId"}, ProxyFieldKind::number},
        {ProxyField::wsHost, {"ws-opts", "headers", "Host"}, ProxyFieldKind::text},
        {ProxyField::wsHeaders, {"ws-opts", "headers"}, ProxyFieldKind::map},
        {ProxyField::httpPath, {"http-opts", "path"}, ProxyFieldKind::list},
        {ProxyField::pluginSkipCertVerify, {"plugin-opts", "skip-cert-verify"}, ProxyFieldKind::toggle},
        {ProxyField::obfs, {"obfs"}, ProxyFieldKind::choice},
        {ProxyField::obfsSecret, {"obfs"}, ProxyFieldKind::secret},
        {ProxyField::ipVersion, {"ip-version"}, ProxyFieldKind::choice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(enumName(c.field)));
        EXPECT_EQ(toVector(proxyFieldPath(c.field)), c.path);
        EXPECT_EQ(proxyFieldKind(c.field), c.kind);
    }
}

// Only the two "obfs" fields share a path; every path is non-empty.
TEST(ProxyField, PathsAreDistinctButForObfs) {
    // Whole key sequences are compared, so {"ws-opts", "headers"} and {"ws-opts", "headers",
    // "Host"} count as different although one begins with the other.
    std::set<std::vector<std::string_view>> seen;
    for (ProxyField f : enumValues<ProxyField>()) {
        auto path = toVector(proxyFieldPath(f));
        ASSERT_FALSE(path.empty());
        for (auto key : path)
            EXPECT_FALSE(key.empty());
        // obfsSecret has the path {"obfs"}, which obfs also has, so inserting both would report a
        // duplicate. It is left out of the set only; the checks for empty keys above still cover
        // it.
        if (f != ProxyField::obfsSecret) {
            EXPECT_TRUE(seen.insert(path).second) << enumName(f);
        }
    }
}

} // namespace
} // namespace orbelle
