// The names screens show for enumeration values, in the current locale. Each reads
// currentAppLocalizations(), so it throws std::logic_error before the first load.
#pragma once

#include <string>

namespace orbelle {

enum class PageLabel;
enum class LaunchStep;
enum class PlatformSyncStep;
enum class PlatformPlanPeriod;
enum class LineRegion;
enum class Mode;
enum class PlatformInviteRecordStatus;
enum class ChangelogType;
namespace l10n {
struct Locale;
}

std::string label(PageLabel value);
std::string label(LaunchStep value);
std::string label(PlatformSyncStep value);
std::string label(PlatformPlanPeriod value);
// The invitation screens' words for a period ("monthly plan" where the store says "Monthly").
std::string inviteLabel(PlatformPlanPeriod value);
std::string label(LineRegion value);
// The simple view's name of a routing mode ("Smart routing" for rule).
std::string simpleLabel(Mode value);
// The heading of a group of release notes ("Features"); none for an unknown group.
std::string label(ChangelogType value);
// An invitation record's status as its chip shows it ("Awaiting" for one only registered).
std::string label(PlatformInviteRecordStatus value);
// A language's own name for the seven catalogue locales; any other locale's text form ("pt_BR").
std::string label(const l10n::Locale& locale);

} // namespace orbelle
