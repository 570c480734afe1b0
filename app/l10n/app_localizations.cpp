// Generated once from catalogs/en.json (see app_localizations.h).
#include "l10n/app_localizations.h"

#include "l10n/member_support.h"

namespace orbelle {

using namespace l10n::member_support;

// Members without arguments have this shape: text() receives the catalogue key and the English
// wording together. The key is a plain string that the compiler cannot check, so it has to keep
// the catalogue's exact spelling. Definitions are sorted by key in ASCII order, capitals before
// small letters, which puts agentCommissionSettled ahead of agentCommissions; a new member belongs
// where its key falls.
std::string AppLocalizations::about() const {
    return text("about", "About");
}

// Members with arguments ask lookupMessage for a message under their key first and return it if
// there is one. When the result is empty they build the English sentence themselves. With p1
// "1.4.0" and no message found, the result is "Build 1.4.0".
std::string AppLocalizations::aboutBuildVersion(std::string p1) const {
    // The values stand in parameter order, and with parameters named just p1, p2 and so on, that
    // order is what ties a caller's value to its place in a message. p1 is not moved in, because
    // the English sentence below still reads it.
    const MessageArg args[] = {p1};
    // found exists for this if statement alone, so its string can be moved out without anyone
    // seeing it emptied. Returning plain *found would copy the string, because the expression
    // refers to the inside of found and not to a local variable.
    if (auto found = lookupMessage("aboutBuildVersion", args)) return std::move(*found);
    // The space after "Build" belongs to the literal. Spacing and punctuation around a value live
    // in the pieces handed to cat, so trimming a literal would run the words together.
    return cat({"Build ", p1});
}

std::string AppLocalizations::aboutChannelsLoadFailed() const {
    return text("aboutChannelsLoadFailed", "Could not load official channels");
}

std::string AppLocalizations::aboutOfficialChannels() const {
    return text("aboutOfficialChannels", "Official channels");
}

std::string AppLocalizations::account() const {
    return text("account", "Account");
}

std::string AppLocalizations::advancedSettings() const {
    return text("advancedSettings", "Advanced settings");
}

// The sentence points at "the address below", so it makes sense where the LAN address is displayed
// underneath it. Moving that address elsewhere on the screen means rewording this text and its
// translations.
std::string AppLocalizations::advancedSettingsAllowLanDesc() const {
    return text(
        "advancedSettingsAllowLanDesc",
        "System proxy is not required. Once connected, other devices on this LAN can use the address below.");
}

std::string AppLocalizations::advancedSettingsApplicationsAndNetwork() const {
    return text("advancedSettingsApplicationsAndNetwork", "Apps & network");
}

std::string AppLocalizations::advancedSettingsBypassPrivateDesc() const {
    return text("advancedSettingsBypassPrivateDesc",
                "Keep routers, NAS devices, and other private-network traffic direct.");
}

std::string AppLocalizations::advancedSettingsDescription() const {
    return text("advancedSettingsDescription", "App routing and network options included in your plan.");
}

std::string AppLocalizations::advancedSettingsLocked() const {
    return text("advancedSettingsLocked", "Not included");
}

// This covers the signed-out case, where the plan is not known yet;
// advancedSettingsProfessionalRequired covers a known plan that lacks the feature. Mixing them up
// would tell a signed-out user something about a plan that nobody has looked up.
std::string AppLocalizations::advancedSettingsLoginRequired() const {
    return text("advancedSettingsLoginRequired",
                "Sign in to check whether your plan includes advanced settings.");
}

std::string AppLocalizations::advancedSettingsProfessionalRequired() const {
    return text("advancedSettingsProfessionalRequired",
                "Your current plan does not include advanced settings.");
}

std::string AppLocalizations::advancedSettingsUpgradeHint() const {
    // Adjacent string literals are joined by the compiler with nothing in between. The space after
    // "change" at the end of the first piece is therefore the one that separates it from "app
    // routing"; keep it when rewrapping.
    return text("advancedSettingsUpgradeHint", "Upgrade to a plan that includes advanced settings to change "
                                               "app routing, IPv6, private network access, and LAN sharing.");
}

std::string AppLocalizations::ageSecretKeyRequiredTip() const {
    return text("ageSecretKeyRequiredTip",
                "This profile is encrypted with age and needs an age secret key to decrypt");
}

std::string AppLocalizations::agentApplied() const {
    return text("agentApplied", "Application submitted");
}

// The one-day review time is part of the wording and not an argument, so a different review time
// needs a new English string and new translations under the same key.
std::string AppLocalizations::agentApplyReviewHint() const {
    return text("agentApplyReviewHint",
                "Reviews usually take one business day; the subdomain is set up once approved.");
}

std::string AppLocalizations::agentApplySubmit() const {
    return text("agentApplySubmit", "Submit application");
}

std::string AppLocalizations::agentApplyTitle() const {
    return text("agentApplyTitle", "Apply to be an agent");
}

std::string AppLocalizations::agentAvailableBalance() const {
    return text("agentAvailableBalance", "Available to withdraw");
}

// The link is the last piece and no full stop follows it. Punctuation placed directly after a link
// is easily copied or detected as part of it, so keep the end bare.
std::string AppLocalizations::agentBackupLink(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentBackupLink", args)) return std::move(*found);
    return cat({"Backup invite link: ", p1});
}

std::string AppLocalizations::agentCenter() const {
    return text("agentCenter", "Agent center");
}

// The figure is an example shown to the applicant, not a requirement. It takes no argument and has
// no connection to a limit anywhere in these definitions.
std::string AppLocalizations::agentChannelHint() const {
    return text("agentChannelHint", "For example, a Telegram channel with about 3,000 subscribers");
}

// The curly apostrophe is outside ASCII and takes several bytes in UTF-8. The source therefore has
// to be read and compiled as UTF-8 for this string to come out right, and its size() is larger
// than the number of characters shown.
std::string AppLocalizations::agentChannelLabel() const {
    return text("agentChannelLabel", "Where you’ll promote");
}

// agentInviteeConfirming and agentPendingConfirm have the same English word, "Pending". They stay
// separate keys so that a language that needs different words for a commission, an invitee and a
// total can have them; don't merge them because the English matches.
std::string AppLocalizations::agentCommissionConfirming() const {
    return text("agentCommissionConfirming", "Pending");
}

std::string AppLocalizations::agentCommissionHeld() const {
    return text("agentCommissionHeld", "On hold");
}

// The three values arrive as finished text and are set apart by middle dots, with "order" before
// the second. For "First order", "A17" and "3 May" the English result is "First order · order A17
// · 3 May".
std::string AppLocalizations::agentCommissionLine(std::string p1, std::string p2, std::string p3) const {
    const MessageArg args[] = {p1, p2, p3};
    if (auto found = lookupMessage("agentCommissionLine", args)) return std::move(*found);
    return cat({p1, " · order ", p2, " · ", p3});
}

std::string AppLocalizations::agentCommissionReversed() const {
    return text("agentCommissionReversed", "Reversed");
}

std::string AppLocalizations::agentCommissionSettled() const {
    return text("agentCommissionSettled", "Settled");
}

std::string AppLocalizations::agentCommissions() const {
    return text("agentCommissions", "Commission");
}

std::string AppLocalizations::agentCommissionsEmpty() const {
    return text("agentCommissionsEmpty", "No commission yet");
}

std::string AppLocalizations::agentContactHint() const {
    return text("agentContactHint", "Telegram, WeChat or email");
}

// The bracketed note is a promise to the applicant about who can see the contact. If the contact
// is ever displayed more widely, this wording has to change with it.
std::string AppLocalizations::agentContactLabel() const {
    return text("agentContactLabel", "Contact (visible to staff only)");
}

std::string AppLocalizations::agentContactRequired() const {
    return text("agentContactRequired", "Enter a contact");
}

std::string AppLocalizations::agentContactSupport() const {
    return text("agentContactSupport", "Contact support");
}

std::string AppLocalizations::agentDomainActive() const {
    return text("agentDomainActive", "Live");
}

std::string AppLocalizations::agentDomainChange() const {
    return text("agentDomainChange", "Change subdomain");
}

// p1 goes in as the caller wrote it, so date formatting and time zone are settled before the call.
// "12 June" gives "You can change it again after 12 June".
std::string AppLocalizations::agentDomainChangeAvailable(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentDomainChangeAvailable", args)) return std::move(*found);
    return cat({"You can change it again after ", p1});
}

// Thirty days appears twice with two meanings: how often a change is allowed and how long the old
// address redirects. Both are fixed in the text, so changing one period must not be done by
// replacing both numbers.
std::string AppLocalizations::agentDomainChangeHint() const {
    return text("agentDomainChangeHint", "A change is reviewed again and allowed once every 30 days; the old "
                                         "address redirects to the new one for 30 days.");
}

// The requested name sits in the middle, which is why the last literal begins with a space. "nova"
// gives "Change to nova in review".
std::string AppLocalizations::agentDomainChangePending(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentDomainChangePending", args)) return std::move(*found);
    return cat({"Change to ", p1, " in review"});
}

std::string AppLocalizations::agentDomainChangeSubmit() const {
    return text("agentDomainChangeSubmit", "Submit change");
}

std::string AppLocalizations::agentDomainChangeSubmitted() const {
    return text("agentDomainChangeSubmitted", "Change request submitted");
}

std::string AppLocalizations::agentDomainProvisioning() const {
    return text("agentDomainProvisioning", "Setting up");
}

std::string AppLocalizations::agentDomainSuspended() const {
    return text("agentDomainSuspended", "Paused");
}

std::string AppLocalizations::agentDomainTitle() const {
    return text("agentDomainTitle", "Your promo address");
}

// p1 is the number of paying friends still needed, not the total required, and p2 is the
// confirmation period in days. Both are std::int64_t, so swapped arguments compile without
// complaint. With 3 and 7 the text reads "Invite 3 more friends who pay (counted after the 7-day
// confirmation period) to apply as an agent."
std::string AppLocalizations::agentEligibilityHint(std::int64_t p1, std::int64_t p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("agentEligibilityHint", args)) return std::move(*found);
    // num turns each integer into text, since the other pieces joined here are text too. The piece
    // after num(p2) starts with a hyphen to form "7-day", so no space may be put between them.
    return cat({"Invite ", num(p1), " more friends who pay (counted after the ", num(p2),
                "-day confirmation period) to apply as an agent."});
}

std::string AppLocalizations::agentEligibleBadge() const {
    return text("agentEligibleBadge", "Eligible");
}

std::string AppLocalizations::agentEligibleTitle() const {
    return text("agentEligibleTitle", "You can apply");
}

std::string AppLocalizations::agentFilterAll() const {
    return text("agentFilterAll", "All");
}

std::string AppLocalizations::agentFirstOrder() const {
    return text("agentFirstOrder", "First order");
}

// Frozen, paused and revoked have separate hints because they say different things about money:
// here the balance itself is frozen, agentSuspendedHint says new commission is held, and
// agentRevokedHint says new invites earn the regular reward.
std::string AppLocalizations::agentFrozenHint() const {
    return text("agentFrozenHint", "Your balance is frozen; commission and withdrawals are on hold. Contact "
                                   "support with any questions.");
}

std::string AppLocalizations::agentFrozenTitle() const {
    return text("agentFrozenTitle", "Agent account frozen");
}

std::string AppLocalizations::agentInviteLink() const {
    return text("agentInviteLink", "My invite link");
}

std::string AppLocalizations::agentInviteeConfirming() const {
    return text("agentInviteeConfirming", "Pending");
}

// "Under review" is the wording for a held invitee, while agentCommissionHeld says "On hold" for a
// held commission. The two states keep separate keys and texts, so choose by the object being
// described.
std::string AppLocalizations::agentInviteeHeld() const {
    return text("agentInviteeHeld", "Under review");
}

// p1 completes "Joined" and p2 follows the dot as it stands, so both have to be display text
// already. "3 May" and "Paid" give "Joined 3 May · Paid".
std::string AppLocalizations::agentInviteeLine(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("agentInviteeLine", args)) return std::move(*found);
    return cat({"Joined ", p1, " · ", p2});
}

std::string AppLocalizations::agentInviteePaid() const {
    return text("agentInviteePaid", "Paid");
}

// The first value is what the friend paid and the second what the inviter earned. Both are plain
// strings, so only the order keeps them apart, and each must already carry its currency sign:
// "¥100" and "¥30" give "Paid ¥100 · earned you ¥30".
std::string AppLocalizations::agentInviteePaidTotal(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("agentInviteePaidTotal", args)) return std::move(*found);
    return cat({"Paid ", p1, " · earned you ", p2});
}

std::string AppLocalizations::agentInviteeUnpaid() const {
    return text("agentInviteeUnpaid", "Unpaid");
}

std::string AppLocalizations::agentInvitees() const {
    return text("agentInvitees", "Invitees");
}

std::string AppLocalizations::agentInviteesEmpty() const {
    return text("agentInviteesEmpty", "No invitees yet");
}

// This is the counterpart of agentLevelNext for an agent with no higher level. It leaves out the
// count and the next level, and keeps the first-order rate, which arrives with its percent sign,
// as in "30%".
std::string AppLocalizations::agentLevelMaxed(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentLevelMaxed", args)) return std::move(*found);
    return cat({"Top level reached · first orders always earn ", p1});
}

// The numbers are the friends still missing and the level they lead to; the rate is text and
// brings its own unit. With 4, 3 and "30%" the English is "4 more paying friends to reach L3 ·
// first orders always earn 30%".
std::string AppLocalizations::agentLevelNext(std::int64_t p1, std::int64_t p2, std::string p3) const {
    // A MessageArg can be made from a number or from text, so the integers go in unformatted. A
    // catalogue message thus receives the number itself and not the digits that num makes for the
    // English sentence.
    const MessageArg args[] = {p1, p2, p3};
    if (auto found = lookupMessage("agentLevelNext", args)) return std::move(*found);
    return cat({num(p1), " more paying friends to reach L", num(p2), " · first orders always earn ", p3});
}

std::string AppLocalizations::agentLevelProgress() const {
    return text("agentLevelProgress", "Level progress");
}

std::string AppLocalizations::agentLoadMore() const {
    return text("agentLoadMore", "Load more");
}

std::string AppLocalizations::agentLoginRequired() const {
    return text("agentLoginRequired", "Sign in first");
}

std::string AppLocalizations::agentMonthCommission() const {
    return text("agentMonthCommission", "This month");
}

std::string AppLocalizations::agentNoMore() const {
    return text("agentNoMore", "That’s everything");
}

std::string AppLocalizations::agentPaidInvitees() const {
    return text("agentPaidInvitees", "Paid invites");
}

// p1 is the current count and p2 the target, in the order they are read: 6 and 10 give "Paid
// invites 6 / 10". Swapping them still compiles and would show progress upside down.
std::string AppLocalizations::agentPaidInviteesCount(std::int64_t p1, std::int64_t p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("agentPaidInviteesCount", args)) return std::move(*found);
    return cat({"Paid invites ", num(p1), " / ", num(p2)});
}

std::string AppLocalizations::agentPendingConfirm() const {
    return text("agentPendingConfirm", "Pending");
}

// The text sends the applicant to the notification center for the result. It uses the same name as
// platformNotificationCenter, and the two should stay in step, in translations as well.
std::string AppLocalizations::agentPendingHint() const {
    return text("agentPendingHint", "You’ll get the result in the notification center.");
}

std::string AppLocalizations::agentPendingTitle() const {
    return text("agentPendingTitle", "Application in review");
}

// The count comes first, so the literal after it starts with a space; 12 gives "12 invitees".
std::string AppLocalizations::agentPeople(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentPeople", args)) return std::move(*found);
    return cat({num(p1), " invitees"});
}

std::string AppLocalizations::agentQrSave() const {
    return text("agentQrSave", "Save image");
}

std::string AppLocalizations::agentQrSaveFailed() const {
    return text("agentQrSaveFailed", "Couldn’t save the image");
}

std::string AppLocalizations::agentQrSaved() const {
    return text("agentQrSaved", "Image saved");
}

std::string AppLocalizations::agentQrTitle() const {
    return text("agentQrTitle", "Promo QR code");
}

std::string AppLocalizations::agentRates() const {
    return text("agentRates", "Agent commission");
}

// "At the time" matters here: the rate is the level held when the later payment is made, not when
// the friend joined. Keep that distinction when rewording, since agentRulesExample works through
// the same rule.
std::string AppLocalizations::agentRatesHint() const {
    return text(
        "agentRatesHint",
        "Recurring: every later payment from your friends earns commission at your level at the time.");
}

std::string AppLocalizations::agentReapply() const {
    return text("agentReapply", "Apply again");
}

// The reason is inserted as it is, in whatever language it was written; just the label "Reason: "
// belongs to the localisation. An empty p1 leaves the bare label, so a caller without a reason
// should not show this line.
std::string AppLocalizations::agentRejectedReason(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRejectedReason", args)) return std::move(*found);
    return cat({"Reason: ", p1});
}

std::string AppLocalizations::agentRejectedTitle() const {
    return text("agentRejectedTitle", "Application declined");
}

std::string AppLocalizations::agentRevokedHint() const {
    return text("agentRevokedHint",
                "New invites earn the regular invite reward. Contact support with any questions.");
}

std::string AppLocalizations::agentRevokedTitle() const {
    return text("agentRevokedTitle", "Agent status revoked");
}

// This is a short label for one commission entry, as opposed to agentRulesFirstOrder, which is a
// full line of the rules. p1 brings its percent sign: "30%" gives "First order 30%".
std::string AppLocalizations::agentRuleFirst(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRuleFirst", args)) return std::move(*found);
    return cat({"First order ", p1});
}

// The level arrives as text here, while agentRulesLevel takes it as a number and adds the letter L
// itself. Whatever is passed is put after "Level ", so a string such as "L2" would give "Level
// L2".
std::string AppLocalizations::agentRuleLevel(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRuleLevel", args)) return std::move(*found);
    return cat({"Level ", p1});
}

// The refund comes first and the rule it reverses follows as finished text. Passing "First order
// 30%" gives "Order refunded · First order 30%".
std::string AppLocalizations::agentRuleReversal(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRuleReversal", args)) return std::move(*found);
    return cat({"Order refunded · ", p1});
}

std::string AppLocalizations::agentRules() const {
    return text("agentRules", "Agent rules");
}

// The section number is part of the heading. The four headings run 1 Become, 2 Rates, 3 Withdraw,
// 4 Notice, which is not the order of their keys here, so lay them out by number, and renumber all
// four if a section is added or dropped.
std::string AppLocalizations::agentRulesBecome() const {
    return text("agentRulesBecome", "1. Becoming an agent");
}

// The threshold is an argument, so it can follow whatever limit the caller holds. It stands for
// the total number of paying friends, unlike p1 of agentEligibilityHint, which is how many are
// still missing.
std::string AppLocalizations::agentRulesBecomeBody(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRulesBecomeBody", args)) return std::move(*found);
    return cat({"Once ", num(p1),
                " friends you invited have paid, apply in the agent center; your subdomain is set up when "
                "the application is approved."});
}

// The worked example takes its amounts from the caller so that they can agree with the rates shown
// above it. In order they are the first payment, the commission on it, the renewal price, the
// level by then and the commission on the renewal.
std::string AppLocalizations::agentRulesExample(std::string p1, std::string p2, std::string p3,
                                                std::int64_t p4, std::string p5) const {
    // The fourth value is the level number and the other four are text. A catalogue message sees
    // this same mixed sequence, so inserting a value in the middle would shift the later ones for
    // existing translations.
    const MessageArg args[] = {p1, p2, p3, p4, p5};
    if (auto found = lookupMessage("agentRulesExample", args)) return std::move(*found);
    // With "¥100", "¥30", "¥200", 2 and "¥40" this reads "Example: friend A first pays ¥100 and
    // you earn ¥30; A later renews for ¥200, and if you are L2 by then you earn ¥40." The amounts
    // are not computed or checked here, so the caller has to make them add up.
    return cat({"Example: friend A first pays ", p1, " and you earn ", p2, "; A later renews for ", p3,
                ", and if you are L", num(p4), " by then you earn ", p5, "."});
}

// The line ends with a semicolon because it is one item in a run of rules under the rates heading.
// The rate carries its own percent sign, as in "30%".
std::string AppLocalizations::agentRulesFirstOrder(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRulesFirstOrder", args)) return std::move(*found);
    return cat({"Each friend’s first payment earns ", p1, "; later payments earn your level’s rate;"});
}

// One such line describes one level: its number, its rate as text and the paid invites that reach
// it. 2, "20%" and 10 give "L2: 20% from 10 paid invites;".
std::string AppLocalizations::agentRulesLevel(std::int64_t p1, std::string p2, std::int64_t p3) const {
    const MessageArg args[] = {p1, p2, p3};
    if (auto found = lookupMessage("agentRulesLevel", args)) return std::move(*found);
    return cat({"L", num(p1), ": ", p2, " from ", num(p3), " paid invites;"});
}

// The lowest level has no threshold, so it gets its own sentence instead of "from 0 paid invites"
// out of agentRulesLevel. 1 and "15%" give "L1: 15% from the start;".
std::string AppLocalizations::agentRulesLevelBase(std::int64_t p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("agentRulesLevelBase", args)) return std::move(*found);
    return cat({"L", num(p1), ": ", p2, " from the start;"});
}

std::string AppLocalizations::agentRulesNotice() const {
    return text("agentRulesNotice", "4. Please note");
}

// The two literals are joined directly, so the space after "ban; " must stay. The text warns of
// two separate things, a freeze or ban for abuse and the return of commission after a refund;
// translations need both.
std::string AppLocalizations::agentRulesNoticeBody() const {
    return text("agentRulesNoticeBody",
                "Self-invites, fake orders and other abuse freeze the balance and can end in a ban; "
                "commission is taken back when a friend is refunded.");
}

std::string AppLocalizations::agentRulesRates() const {
    return text("agentRulesRates", "2. Commission rates");
}

// Like its neighbours under the rates heading it ends in a semicolon, and agentRulesSettle, which
// ends in a full stop, can close the list. Changing the order on screen means looking at the
// punctuation again.
std::string AppLocalizations::agentRulesRecurring() const {
    return text("agentRulesRecurring", "Commission recurs on every later payment from your friends;");
}

// p1 is counted from the completion of the order, not from the payment or the sign-up. With 7 the
// English says that commission settles "7 days after the order completes".
std::string AppLocalizations::agentRulesSettle(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRulesSettle", args)) return std::move(*found);
    return cat({"Commission settles to your balance ", num(p1),
                " days after the order completes and can then be withdrawn."});
}

std::string AppLocalizations::agentRulesWithdraw() const {
    return text("agentRulesWithdraw", "3. Withdrawals");
}

// The seven days also appear in agentWithdrawInactiveNote. Neither takes the number as an
// argument, so a new payout time means changing both texts in each language.
std::string AppLocalizations::agentRulesWithdrawArrival() const {
    return text("agentRulesWithdrawArrival", "Funds arrive within 7 days; top agents are paid first.");
}

// p1 is the amount from which the fee is waived and must include its currency sign. p2 and p3 are
// bare figures, because " USDT" follows each of them in the text.
std::string AppLocalizations::agentRulesWithdrawFee(std::string p1, std::string p2, std::string p3) const {
    const MessageArg args[] = {p1, p2, p3};
    if (auto found = lookupMessage("agentRulesWithdrawFee", args)) return std::move(*found);
    // p1 is used twice, once as the limit below which the fee applies and once as the limit from
    // which it is waived, so the two halves cannot disagree. With "¥500", "1" and "2" it reads
    // "Below ¥500 a 1 USDT fee applies, waived from ¥500; an address that never held USDT costs
    // another 2 USDT;".
    return cat({"Below ", p1, " a ", p2, " USDT fee applies, waived from ", p1,
                "; an address that never held USDT costs another ", p3, " USDT;"});
}

// The minimum is finished text with its currency, for example "¥100". The payout currency and
// network are fixed words in the sentence, so supporting another network would need a different
// text.
std::string AppLocalizations::agentRulesWithdrawMethod(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRulesWithdrawMethod", args)) return std::move(*found);
    return cat({"Paid in USDT (TRC20), minimum ", p1, ";"});
}

// The yen-shaped sign is already in the literal, so p1 must be the bare rate: "7.2" gives "1 USDT
// = ¥7.2;", while "¥7.2" would show the sign twice. agentWithdrawConversion follows the same rule.
std::string AppLocalizations::agentRulesWithdrawRate(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentRulesWithdrawRate", args)) return std::move(*found);
    return cat({"1 USDT = ¥", p1, ";"});
}

std::string AppLocalizations::agentShare() const {
    return text("agentShare", "Share");
}

// The text tells the user to paste, so it fits the case where the link was put on the clipboard
// and no share dialog opened.
std::string AppLocalizations::agentShareCopied() const {
    return text("agentShareCopied", "Link copied; paste it to share");
}

// The name comes first and unchanged. The other slug results, such as taken, reserved, cooling
// down or unavailable, carry no name, so this is the one whose caller has to supply it.
std::string AppLocalizations::agentSlugAvailable(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentSlugAvailable", args)) return std::move(*found);
    return cat({p1, " is available"});
}

std::string AppLocalizations::agentSlugChecking() const {
    return text("agentSlugChecking", "Checking…");
}

// A name in cooldown can become available later, which "yet" expresses. agentSlugTaken and
// agentSlugReserved make no such promise, so these cases should not be folded into one message.
std::string AppLocalizations::agentSlugCooldown() const {
    return text("agentSlugCooldown", "This subdomain was released recently and isn’t available yet");
}

// This explains the hyphen rule alone; length and allowed characters are described in
// agentSlugRule. The two together give the user the full set of rules, so a rule added to the
// check needs a home in one of them.
std::string AppLocalizations::agentSlugInvalid() const {
    return text("agentSlugInvalid", "Not valid: no hyphen at either end or two in a row");
}

std::string AppLocalizations::agentSlugLabel() const {
    return text("agentSlugLabel", "Subdomain");
}

std::string AppLocalizations::agentSlugNotReady() const {
    return text("agentSlugNotReady", "Choose an available subdomain first");
}

std::string AppLocalizations::agentSlugReserved() const {
    return text("agentSlugReserved", "This name is reserved");
}

// The limits 3 and 20 are written into the text and do not follow the code that checks the name.
// The dash between them is an en dash, not ASCII, so comparing this string with a typed hyphen
// fails.
std::string AppLocalizations::agentSlugRule() const {
    return text("agentSlugRule", "3–20 lowercase letters, digits or hyphens");
}

std::string AppLocalizations::agentSlugTaken() const {
    return text("agentSlugTaken", "This subdomain is taken");
}

std::string AppLocalizations::agentSlugUnavailable() const {
    return text("agentSlugUnavailable", "This subdomain isn’t available");
}

std::string AppLocalizations::agentSourceDomain() const {
    return text("agentSourceDomain", "Subdomain");
}

std::string AppLocalizations::agentSourceForm() const {
    return text("agentSourceForm", "Invite code");
}

std::string AppLocalizations::agentSourceLink() const {
    return text("agentSourceLink", "Invite link");
}

// The agentStatus members name the state of the agent, and agentDomainActive and
// agentDomainSuspended name the state of the address. "Active" and "Live" differ on purpose in the
// English, while both suspended states read "Paused", so pick the member by its subject.
std::string AppLocalizations::agentStatusActive() const {
    return text("agentStatusActive", "Active");
}

std::string AppLocalizations::agentStatusFrozen() const {
    return text("agentStatusFrozen", "Frozen");
}

std::string AppLocalizations::agentStatusPending() const {
    return text("agentStatusPending", "In review");
}

std::string AppLocalizations::agentStatusRejected() const {
    return text("agentStatusRejected", "Declined");
}

std::string AppLocalizations::agentStatusRevoked() const {
    return text("agentStatusRevoked", "Revoked");
}

std::string AppLocalizations::agentStatusSuspended() const {
    return text("agentStatusSuspended", "Paused");
}

// p1 may be a date or a date with a time, since the sentence adds just "Submitted " before it. "3
// May" gives "Submitted 3 May".
std::string AppLocalizations::agentSubmittedAt(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentSubmittedAt", args)) return std::move(*found);
    return cat({"Submitted ", p1});
}

std::string AppLocalizations::agentSuspendedHint() const {
    return text("agentSuspendedHint", "New commission is held and withdrawals are unavailable for now. "
                                      "Contact support with any questions.");
}

std::string AppLocalizations::agentSuspendedTitle() const {
    return text("agentSuspendedTitle", "Agent account paused");
}

std::string AppLocalizations::agentWithdraw() const {
    return text("agentWithdraw", "Withdraw");
}

// This is a warning about lost money, not a formatting hint, so it should stay visible next to the
// address field. agentWithdrawAddressInvalid handles a malformed address, which is a different
// problem.
std::string AppLocalizations::agentWithdrawAddressHint() const {
    return text("agentWithdrawAddressHint",
                "TRON network only; funds sent on another network can’t be recovered");
}

std::string AppLocalizations::agentWithdrawAddressInvalid() const {
    return text("agentWithdrawAddressInvalid", "Not a valid TRC20 address");
}

std::string AppLocalizations::agentWithdrawAddressLabel() const {
    return text("agentWithdrawAddressLabel", "TRC20 address");
}

// The English equals agentWithdrawAmountPlaceholder, but this is the complaint about an empty
// field and the other is the hint inside it. Separate keys let a translation use a firmer tone for
// the complaint.
std::string AppLocalizations::agentWithdrawAmountEmpty() const {
    return text("agentWithdrawAmountEmpty", "Enter an amount");
}

// Both values bring their currency sign. The first is the smallest withdrawal and the second the
// amount from which no fee is charged: "¥100" and "¥500" give "Minimum ¥100 · no fee from ¥500".
std::string AppLocalizations::agentWithdrawAmountHint(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("agentWithdrawAmountHint", args)) return std::move(*found);
    return cat({"Minimum ", p1, " · no fee from ", p2});
}

// The label fixes the currency of the amount typed into the field as CNY, while the payout is
// described in USDT. The unit in the label is what tells the user which of the two to enter.
std::string AppLocalizations::agentWithdrawAmountLabel() const {
    return text("agentWithdrawAmountLabel", "Amount (CNY)");
}

std::string AppLocalizations::agentWithdrawAmountPlaceholder() const {
    return text("agentWithdrawAmountPlaceholder", "Enter an amount");
}

// The closing bracket is a piece of its own after the rate, so p1 must be the bare number. "7.2"
// gives "Converted (1 USDT = ¥7.2)".
std::string AppLocalizations::agentWithdrawConversion(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentWithdrawConversion", args)) return std::move(*found);
    return cat({"Converted (1 USDT = ¥", p1, ")"});
}

std::string AppLocalizations::agentWithdrawExceeds() const {
    return text("agentWithdrawExceeds", "More than your available balance");
}

std::string AppLocalizations::agentWithdrawFee() const {
    return text("agentWithdrawFee", "Fee");
}

// "Waived" takes the place of a fee amount next to agentWithdrawFee. Displaying it in place of a
// zero makes clear that a fee exists but was dropped for this amount.
std::string AppLocalizations::agentWithdrawFeeWaived() const {
    return text("agentWithdrawFeeWaived", "Waived");
}

// p1 is a bare figure, since " USDT" follows it. The note also says that the figures at review
// count, so the amounts displayed before submitting are an estimate and must not be presented as
// final.
std::string AppLocalizations::agentWithdrawInactiveNote(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentWithdrawInactiveNote", args)) return std::move(*found);
    return cat({"If this address has never held USDT, another ", p1,
                " USDT is deducted at payout. The figures at review apply; funds arrive within 7 days."});
}

// This tells the user that the amount is too small and repeats the minimum with its currency, as
// in "Withdrawals start at ¥100". agentWithdrawExceeds is the matching message for too large an
// amount and needs no value.
std::string AppLocalizations::agentWithdrawMinimum(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentWithdrawMinimum", args)) return std::move(*found);
    return cat({"Withdrawals start at ", p1});
}

std::string AppLocalizations::agentWithdrawPayout() const {
    return text("agentWithdrawPayout", "You’ll receive");
}

std::string AppLocalizations::agentWithdrawRecords() const {
    return text("agentWithdrawRecords", "History");
}

std::string AppLocalizations::agentWithdrawSubmit() const {
    return text("agentWithdrawSubmit", "Submit withdrawal");
}

std::string AppLocalizations::agentWithdrawSubmitted() const {
    return text("agentWithdrawSubmitted", "Withdrawal submitted");
}

// Approved and paid are separate states: this one comes before the money is sent,
// agentWithdrawalPaid after it. Displaying the wrong one would mislead the user about where the
// funds are.
std::string AppLocalizations::agentWithdrawalApproved() const {
    return text("agentWithdrawalApproved", "Approved");
}

// The English adds nothing but the dot between the two values, yet the key still exists so that a
// translation can change their order or the separator. "¥200" and "3 May" give "¥200 · 3 May".
std::string AppLocalizations::agentWithdrawalLine(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("agentWithdrawalLine", args)) return std::move(*found);
    return cat({p1, " · ", p2});
}

std::string AppLocalizations::agentWithdrawalPaid() const {
    return text("agentWithdrawalPaid", "Paid");
}

std::string AppLocalizations::agentWithdrawalPending() const {
    return text("agentWithdrawalPending", "In review");
}

// The wording is the same as in agentRejectedReason, but that one is about the application and
// this one about a withdrawal. The reason is inserted unchanged.
std::string AppLocalizations::agentWithdrawalRejectReason(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentWithdrawalRejectReason", args)) return std::move(*found);
    return cat({"Reason: ", p1});
}

std::string AppLocalizations::agentWithdrawalRejected() const {
    return text("agentWithdrawalRejected", "Declined");
}

// The transaction id is put last and unshortened. Any shortening for a narrow screen has to be
// done by the caller, and a user who copies the line also gets the label.
std::string AppLocalizations::agentWithdrawalTxid(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentWithdrawalTxid", args)) return std::move(*found);
    return cat({"Transaction: ", p1});
}

std::string AppLocalizations::agentWithdrawals() const {
    return text("agentWithdrawals", "Withdrawals");
}

std::string AppLocalizations::agentWithdrawalsEmpty() const {
    return text("agentWithdrawalsEmpty", "No withdrawals yet");
}

// The amount carries its own currency sign: "¥200" gives "Withdrawing ¥200". It describes money
// already requested, as opposed to agentAvailableBalance, which is what can still be withdrawn.
std::string AppLocalizations::agentWithdrawingAmount(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("agentWithdrawingAmount", args)) return std::move(*found);
    return cat({"Withdrawing ", p1});
}

std::string AppLocalizations::allowLan() const {
    return text("allowLan", "Allow LAN");
}

// The method cannot be called auto because that is a C++ keyword, but the key is still "auto".
// Code that looks a member up by key has to use "auto", and the position in the list follows the
// key as well.
std::string AppLocalizations::autoText() const {
    return text("auto", "Auto");
}

std::string AppLocalizations::autoLaunch() const {
    return text("autoLaunch", "Auto launch");
}

std::string AppLocalizations::back() const {
    return text("back", "Back");
}

// The product name goes through the catalogue like other texts. Several sentences below contain
// the name written out and do not call this member, so a rename has to cover those strings too.
std::string AppLocalizations::brandName() const {
    return text("brandName", "Orbelle VPN");
}

std::string AppLocalizations::bypassPrivateRoute() const {
    return text("bypassPrivateRoute", "Bypass private addresses");
}

// The text is a question, so it needs an answer from the user, such as confirm and cancel, and is
// not suited to a notice that just disappears.
std::string AppLocalizations::cacheCorrupt() const {
    return text("cacheCorrupt", "The cache is corrupted. Clear it?");
}

// It offers two ways on: granting the permission in the system settings, or picking an image. The
// second one must be reachable from where the text appears, otherwise the advice leads nowhere.
std::string AppLocalizations::cameraPermissionDesc() const {
    return text(
        "cameraPermissionDesc",
        "Allow camera access in system settings to scan QR codes, or choose a QR code image from the album.");
}

std::string AppLocalizations::cameraPermissionRequired() const {
    return text("cameraPermissionRequired", "Camera permission required");
}

// This is for a camera that cannot be used, whereas cameraPermissionRequired is for one the user
// can unlock. Sending someone to the settings helps in the second case alone.
std::string AppLocalizations::cameraUnavailable() const {
    return text("cameraUnavailable", "Camera unavailable");
}

std::string AppLocalizations::cancel() const {
    return text("cancel", "Cancel");
}

// The second half states that the earlier selection is back, so the message is true after the
// rollback has happened. Show it once the old proxy is selected again, not at the moment the
// switch fails.
std::string AppLocalizations::changeProxyFailedTip() const {
    return text("changeProxyFailedTip", "Failed to switch proxy; the previous selection has been restored");
}

// The changelog members are section headings for release notes, one for each group of changes.
// They take no version or count, so a heading belongs in the output when its group has entries.
std::string AppLocalizations::changelogBreaking() const {
    return text("changelogBreaking", "Breaking changes");
}

std::string AppLocalizations::changelogFeatures() const {
    return text("changelogFeatures", "New features");
}

std::string AppLocalizations::changelogFixes() const {
    return text("changelogFixes", "Bug fixes");
}

std::string AppLocalizations::changelogPerformance() const {
    return text("changelogPerformance", "Performance");
}

std::string AppLocalizations::changelogReverts() const {
    return text("changelogReverts", "Reverts");
}

std::string AppLocalizations::checkUpdate() const {
    return text("checkUpdate", "Check for updates");
}

std::string AppLocalizations::checkUpdateError() const {
    return text("checkUpdateError", "The app is already up to date");
}

std::string AppLocalizations::clearData() const {
    return text("clearData", "Clear data");
}

// The user is told that the app will close after the data is deleted, so the action behind this
// text must do both. Splitting the literals differently must keep the space after "the ".
std::string AppLocalizations::clearDataAndExitTip() const {
    return text("clearDataAndExitTip", "This deletes all profiles, settings, and local data, then closes the "
                                       "app. Open it again to start fresh.");
}

// The cause is appended as the caller passes it and is not translated here. "disk full" gives
// "Couldn't clear the data: disk full".
std::string AppLocalizations::clearDataFailed(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("clearDataFailed", args)) return std::move(*found);
    return cat({"Couldn't clear the data: ", p1});
}

std::string AppLocalizations::clearSearch() const {
    return text("clearSearch", "Clear search");
}

std::string AppLocalizations::close() const {
    return text("close", "Close");
}

std::string AppLocalizations::confirm() const {
    return text("confirm", "Confirm");
}

std::string AppLocalizations::connected() const {
    return text("connected", "Connected");
}

// The three dots are the single ellipsis character, not three full stops. Tests that compare the
// string need the same character, and so do the other progress texts that end this way.
std::string AppLocalizations::connecting() const {
    return text("connecting", "Connecting…");
}

std::string AppLocalizations::copy() const {
    return text("copy", "Copy");
}

std::string AppLocalizations::copySuccess() const {
    return text("copySuccess", "Copied successfully");
}

// p1 is the error number reported when the core program could not be started. The text is specific
// to a refusal by a Windows app control policy, so other start failures need a different message.
std::string AppLocalizations::coreBlockedByPolicyTip(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("coreBlockedByPolicyTip", args)) return std::move(*found);
    // The number is displayed so that the user can search for it or report it; 1260 gives "(error
    // 1260)". The closing bracket and the full stop begin the next piece, directly after the
    // number.
    return cat({"Windows refused to run OrbelleCore.exe (error ", num(p1),
                "). An app control policy such as Smart App Control or AppLocker blocks unsigned programs; "
                "allow Orbelle VPN in that policy or turn it off, then try again."});
}

std::string AppLocalizations::crashDetected() const {
    return text("crashDetected", "Crash detected");
}

// p1 is the name of the profile that was deselected. The sentence claims that this deselection and
// the skipped setup have already happened, so it has to be shown after both and not as a proposal.
std::string AppLocalizations::crashDetectedTip(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("crashDetectedTip", args)) return std::move(*found);
    // The profile name stands without quotation marks between two spaces, one in each neighbouring
    // literal. "twice in a row" is fixed wording, so a different crash threshold would need a new
    // text.
    return cat(
        {"The app failed to finish launching twice in a row. To break the loop, the profile ", p1,
         " has been deselected and automatic setup was skipped. You can select it again at any time."});
}

std::string AppLocalizations::cut() const {
    return text("cut", "Cut");
}

std::string AppLocalizations::dark() const {
    return text("dark", "Dark");
}

std::string AppLocalizations::dashboard() const {
    return text("dashboard", "Dashboard");
}

// Like changeProxyFailedTip this reports a finished rollback. The visible state should already be
// back to the stored one when the user reads it.
std::string AppLocalizations::databaseWriteFailedTip() const {
    return text("databaseWriteFailedTip", "Failed to save the change; it has been rolled back");
}

// The unit follows the number without a space to stay short, so 3 gives "3d ago". No plural form
// is needed for the abbreviation, which is why englishPluralIsOne plays no part here.
std::string AppLocalizations::daysAgoShort(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("daysAgoShort", args)) return std::move(*found);
    return cat({num(p1), "d ago"});
}

// default is a C++ keyword, so the method has the suffix Text. Unlike autoText, whose key is
// "auto", the key here includes the suffix as well.
std::string AppLocalizations::defaultText() const {
    return text("defaultText", "Default");
}

std::string AppLocalizations::delayFailed() const {
    return text("delayFailed", "Failed");
}

std::string AppLocalizations::delayTest() const {
    return text("delayTest", "Delay test");
}

std::string AppLocalizations::developerModeEnableTip() const {
    return text("developerModeEnableTip", "Developer mode is enabled.");
}

// p1 is the proxy being dialled through. If A dials through B and B leads back to A, the
// connection could never leave the chain, and with p1 "B" this text explains why it was stopped.
std::string AppLocalizations::dialerProxyLoopStopped(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("dialerProxyLoopStopped", args)) return std::move(*found);
    return cat(
        {"Dialing through ", p1, " leads back to the proxy that uses it, so the connection was stopped"});
}

std::string AppLocalizations::dialog() const {
    return text("dialog", "Dialog");
}

std::string AppLocalizations::direct() const {
    return text("direct", "Direct");
}

std::string AppLocalizations::disconnected() const {
    return text("disconnected", "Disconnected");
}

std::string AppLocalizations::discoverNewVersion() const {
    return text("discoverNewVersion", "New version found");
}

std::string AppLocalizations::dnsQueries() const {
    return text("dnsQueries", "DNS queries");
}

std::string AppLocalizations::done() const {
    return text("done", "Done");
}

std::string AppLocalizations::download() const {
    return text("download", "Download");
}

std::string AppLocalizations::downloadingUpdate() const {
    return text("downloadingUpdate", "Downloading update");
}

// p1 is the name of the field and opens the sentence, so it should be the localised label with its
// usual capital: "Port" gives "Port cannot be empty".
std::string AppLocalizations::emptyTip(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("emptyTip", args)) return std::move(*found);
    return cat({p1, " cannot be empty"});
}

// The language members have the language code as key and the English name as text. In a translated
// catalogue the same key can hold the name in that language, so these are not the native names for
// a language picker to rely on.
std::string AppLocalizations::en() const {
    return text("en", "English");
}

std::string AppLocalizations::errorDetails() const {
    return text("errorDetails", "Error details");
}

std::string AppLocalizations::es() const {
    return text("es", "Spanish");
}

std::string AppLocalizations::exit() const {
    return text("exit", "Exit");
}

std::string AppLocalizations::expireTime() const {
    return text("expireTime", "Expiration time");
}

std::string AppLocalizations::externalLink() const {
    return text("externalLink", "External link");
}

std::string AppLocalizations::fr() const {
    return text("fr", "French");
}

std::string AppLocalizations::general() const {
    return text("general", "General");
}

// A skipped update is a success with nothing to do, hence wording that reassures. p1 is the name
// of the resource, and geoUpdated takes the same value when new data was fetched.
std::string AppLocalizations::geoSkipped(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("geoSkipped", args)) return std::move(*found);
    return cat({p1, " is already up to date"});
}

std::string AppLocalizations::geoUpdated(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("geoUpdated", args)) return std::move(*found);
    return cat({p1, " updated"});
}

std::string AppLocalizations::global() const {
    return text("global", "Global");
}

std::string AppLocalizations::go() const {
    return text("go", "Go");
}

// The text is the same as for download, but the keys are separate, so a translation can tell the
// button that leads to a download page from the plain action.
std::string AppLocalizations::goDownload() const {
    return text("goDownload", "Download");
}

std::string AppLocalizations::hidePassword() const {
    return text("hidePassword", "Hide password");
}

std::string AppLocalizations::host() const {
    return text("host", "Host");
}

// Hours use the single letter: 5 gives "5h ago". The caller picks the unit, so it has to divide
// the elapsed time first and use justNow, minutesAgoShort or one of the larger units where they
// fit better.
std::string AppLocalizations::hoursAgoShort(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("hoursAgoShort", args)) return std::move(*found);
    return cat({num(p1), "h ago"});
}

std::string AppLocalizations::initFailed() const {
    return text("initFailed", "Startup failed");
}

// The message asks the user to copy the details and mentions clearing the data, so both actions
// should be at hand on the screen that shows it. They correspond to copy and clearData.
std::string AppLocalizations::initFailedTip() const {
    return text("initFailedTip",
                "Orbelle VPN ran into an error while starting and can't continue. Copy the details to report "
                "the problem. If it keeps happening, clearing the data usually lets the app start again.");
}

std::string AppLocalizations::intranetIP() const {
    return text("intranetIP", "Intranet IP");
}

std::string AppLocalizations::invalidIconSet() const {
    return text("invalidIconSet", "Not a valid icon set");
}

std::string AppLocalizations::inviteAutofilled() const {
    return text("inviteAutofilled", "Filled in");
}

// The hint makes clear that the code was not typed by the user and stays editable. If the field
// were locked after filling, this sentence would no longer be true.
std::string AppLocalizations::inviteAutofilledHint() const {
    return text("inviteAutofilledHint", "Filled in from your friend’s link; you can still change it");
}

std::string AppLocalizations::inviteBannerAction() const {
    return text("inviteBannerAction", "Invite");
}

// Both values are finished phrases that fit behind an article and a verb. "yearly plan" and "60
// days" give "A friend buys a yearly plan, you get 60 days".
std::string AppLocalizations::inviteBannerSubtitle(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("inviteBannerSubtitle", args)) return std::move(*found);
    return cat({"A friend buys a ", p1, ", you get ", p2});
}

std::string AppLocalizations::inviteBannerTitle() const {
    return text("inviteBannerTitle", "Invite friends, renew for free");
}

std::string AppLocalizations::inviteCopyCode() const {
    return text("inviteCopyCode", "Copy code");
}

std::string AppLocalizations::inviteCopyLink() const {
    return text("inviteCopyLink", "Copy link");
}

// The number is passed to the lookup as it is, so a translation can apply its own plural rules.
// The choice between day and days below concerns the English text alone.
std::string AppLocalizations::inviteDays(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteDays", args)) return std::move(*found);
    // Both branches are std::string, so the conditional has one result type. The singular is a
    // complete literal and needs no num; a count of 5 takes the other branch and gives "5 days".
    return (englishPluralIsOne(p1) ? std::string("1 day") : cat({num(p1), " days"}));
}

// This returns the unit without the number, for layouts that draw the number separately, for
// instance in a larger font. p1 is still required because it decides between "day" and "days";
// inviteDays returns both together.
std::string AppLocalizations::inviteDaysUnit(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteDaysUnit", args)) return std::move(*found);
    return (englishPluralIsOne(p1) ? std::string("day") : std::string("days"));
}

std::string AppLocalizations::inviteEntryBadge() const {
    return text("inviteEntryBadge", "Free time");
}

std::string AppLocalizations::inviteFilterAll() const {
    return text("inviteFilterAll", "All");
}

std::string AppLocalizations::inviteFilterRewarded() const {
    return text("inviteFilterRewarded", "Credited");
}

// The text puts "a" before p1, so the phrase has to start with a lowercase word that takes that
// article. The invitePeriod texts, such as "monthly plan", fit; a bare "Monthly" would not.
std::string AppLocalizations::inviteFriendBuys(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteFriendBuys", args)) return std::move(*found);
    return cat({"Friend buys a ", p1});
}

std::string AppLocalizations::inviteFriends() const {
    return text("inviteFriends", "Invite friends");
}

std::string AppLocalizations::inviteHeroBadge() const {
    return text("inviteHeroBadge", "More invites, more time");
}

// It promises a reward for each purchase, not just the first. The welcome gift for the friend in
// inviteRuleBonus, in contrast, is tied to the first order.
std::string AppLocalizations::inviteHeroSubtitle() const {
    return text("inviteHeroSubtitle",
                "Every time a friend buys a plan, matching time is added to your plan automatically.");
}

// The line break is part of the text and sets where the headline wraps. A view limited to one line
// would cut or flatten it; inviteBannerTitle has the same sentence on a single line for that case.
std::string AppLocalizations::inviteHeroTitle() const {
    return text("inviteHeroTitle", "Invite friends,\nrenew for free");
}

std::string AppLocalizations::inviteImageSaved() const {
    return text("inviteImageSaved", "Image saved");
}

// It begins in lowercase because it continues inviteInviteeGiftLabel. The two together read "A
// gift for friends too: with your code, their first order gets 7 days extra" when p1 is "7 days".
std::string AppLocalizations::inviteInviteeGift(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteInviteeGift", args)) return std::move(*found);
    return cat({"with your code, their first order gets ", p1, " extra"});
}

// The trailing space is intentional, as the gift sentence follows directly on the same line.
// Trimming the string would glue the colon to the next word.
std::string AppLocalizations::inviteInviteeGiftLabel() const {
    return text("inviteInviteeGiftLabel", "A gift for friends too: ");
}

std::string AppLocalizations::inviteMakePoster() const {
    return text("inviteMakePoster", "Make poster");
}

// Months follow the same scheme as inviteDays: the raw number goes to the lookup and the English
// picks its form here. 3 gives "3 months".
std::string AppLocalizations::inviteMonths(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteMonths", args)) return std::move(*found);
    return (englishPluralIsOne(p1) ? std::string("1 month") : cat({num(p1), " months"}));
}

// The unit by itself, to sit beside a number drawn separately. Use the same p1 for that number and
// for this call, otherwise the form of the word can contradict the figure next to it.
std::string AppLocalizations::inviteMonthsUnit(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteMonthsUnit", args)) return std::move(*found);
    return (englishPluralIsOne(p1) ? std::string("month") : std::string("months"));
}

std::string AppLocalizations::inviteMyCode() const {
    return text("inviteMyCode", "My invitation code");
}

std::string AppLocalizations::inviteMyStats() const {
    return text("inviteMyStats", "My results");
}

// p1 is an amount of time in words, such as "30 days", giving "30 days more is waiting and will be
// added with your next plan". It describes a reward already earned but not yet attached to a plan.
std::string AppLocalizations::invitePendingNote(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("invitePendingNote", args)) return std::move(*found);
    return cat({p1, " more is waiting and will be added with your next plan"});
}

// The invitePeriod texts are lowercase noun phrases meant to be inserted into sentences such as
// inviteFriendBuys. The storePeriod texts, like "Half-yearly", are capitalised labels that stand
// alone, so the two families cannot replace each other.
std::string AppLocalizations::invitePeriodHalfYear() const {
    return text("invitePeriodHalfYear", "6-month plan");
}

std::string AppLocalizations::invitePeriodMonth() const {
    return text("invitePeriodMonth", "monthly plan");
}

std::string AppLocalizations::invitePeriodQuarter() const {
    return text("invitePeriodQuarter", "quarterly plan");
}

std::string AppLocalizations::invitePeriodThreeYear() const {
    return text("invitePeriodThreeYear", "3-year plan");
}

std::string AppLocalizations::invitePeriodTwoYear() const {
    return text("invitePeriodTwoYear", "2-year plan");
}

std::string AppLocalizations::invitePeriodYear() const {
    return text("invitePeriodYear", "yearly plan");
}

// The headline has two lines, and p1 belongs to the second: "7 days" gives "Here’s 7 days free".
// Poster layout has to allow for the break and for a value of varying length.
std::string AppLocalizations::invitePosterHeadline(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("invitePosterHeadline", args)) return std::move(*found);
    return cat({"I use Orbelle VPN.\nHere’s ", p1, " free"});
}

// This is the headline without a gift, so that a missing reward does not leave a gap in
// invitePosterHeadline. It keeps two lines as well, so the layout stays the same.
std::string AppLocalizations::invitePosterHeadlinePlain() const {
    return text("invitePosterHeadlinePlain", "I use Orbelle VPN.\nJoin me");
}

// The text ends in "Code" without a colon or a value, because the invitation code is drawn after
// it as a separate element.
std::string AppLocalizations::invitePosterScan() const {
    return text("invitePosterScan", "Scan to sign up · Code");
}

std::string AppLocalizations::invitePosterSubtitle() const {
    return text("invitePosterSubtitle", "Enter my code when you sign up");
}

std::string AppLocalizations::invitePosterTitle() const {
    return text("invitePosterTitle", "Share poster");
}

// The first value is a lowercase period phrase that fits after "Bought a", the second is finished
// text, such as a date. "yearly plan" and "3 May" give "Bought a yearly plan · 3 May".
std::string AppLocalizations::inviteRecordBought(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("inviteRecordBought", args)) return std::move(*found);
    return cat({"Bought a ", p1, " · ", p2});
}

// This is the record of a friend who has signed up but has no purchase to name, so it carries just
// one value, as in "Signed up · 3 May".
std::string AppLocalizations::inviteRecordRegistered(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteRecordRegistered", args)) return std::move(*found);
    return cat({"Signed up · ", p1});
}

std::string AppLocalizations::inviteRecords() const {
    return text("inviteRecords", "Invitations");
}

// An empty history and an empty filter result have different texts. This one invites the user to
// send a link, which would be wrong advice in the case of inviteRecordsFilteredEmpty, where
// records exist but none match.
std::string AppLocalizations::inviteRecordsEmpty() const {
    return text("inviteRecordsEmpty", "No invitations yet. Send your link to a friend.");
}

std::string AppLocalizations::inviteRecordsFilteredEmpty() const {
    return text("inviteRecordsFilteredEmpty", "No matching invitations");
}

std::string AppLocalizations::inviteRecordsTotal() const {
    return text("inviteRecordsTotal", "Total time earned");
}

// p1 counts the friends who have signed up without ordering, and p2 is the gift as text. With 1
// and "7 days" the English starts "1 friend hasn’t ordered yet", with 3 it starts "3 friends
// haven’t ordered yet".
std::string AppLocalizations::inviteRemind(std::int64_t p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("inviteRemind", args)) return std::move(*found);
    // The whole clause is swapped and not just the noun, since the verb changes too, from "hasn’t"
    // to "haven’t". The second sentence uses "Their", which suits both forms and so can stay
    // outside the choice.
    return cat({(englishPluralIsOne(p1) ? std::string("1 friend hasn’t ordered yet")
                                        : cat({num(p1), " friends haven’t ordered yet"})),
                ". Their first order gets ", p2, "."});
}

std::string AppLocalizations::inviteRemindAction() const {
    return text("inviteRemindAction", "Remind");
}

std::string AppLocalizations::inviteRewardsTitle() const {
    return text("inviteRewardsTitle", "Friends buy, you earn time");
}

// The rule sets two conditions for timing: the friend has paid, and there is a current plan to
// extend. inviteRulePending describes what happens when the second is missing.
std::string AppLocalizations::inviteRuleAuto() const {
    return text("inviteRuleAuto",
                "Rewards arrive automatically once your friend pays and extend your current plan");
}

// p1 follows the article "a", so a form such as "7-day" fits and gives "a 7-day welcome gift". A
// phrase like "7 days", as used by inviteInviteeGift, would read badly here.
std::string AppLocalizations::inviteRuleBonus(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteRuleBonus", args)) return std::move(*found);
    return cat({"Your friend’s first order earns them a ", p1, " welcome gift"});
}

std::string AppLocalizations::inviteRulePending() const {
    return text("inviteRulePending",
                "Without an active plan, rewards wait and are added when your next plan starts");
}

// The reward is reversible, so displayed totals can go down after a refund. inviteStatusRevoked is
// the label that matches this state.
std::string AppLocalizations::inviteRuleRefund() const {
    return text("inviteRuleRefund", "If a friend’s order is refunded, its reward is taken back");
}

std::string AppLocalizations::inviteRuleSelf() const {
    return text("inviteRuleSelf", "You can’t use your own invitation code");
}

std::string AppLocalizations::inviteRules() const {
    return text("inviteRules", "Rules");
}

std::string AppLocalizations::inviteRulesConfirm() const {
    return text("inviteRulesConfirm", "Got it, invite friends");
}

std::string AppLocalizations::inviteRulesDetail() const {
    return text("inviteRulesDetail", "Details");
}

std::string AppLocalizations::inviteRulesFriendBuys() const {
    return text("inviteRulesFriendBuys", "Friend buys");
}

// p1 is the user's own invitation code and sits inside the sentence. The paragraph explains the
// link between code and account that the other rules depend on, so it should come before them.
std::string AppLocalizations::inviteRulesIntro(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("inviteRulesIntro", args)) return std::move(*found);
    return cat({"A friend who enters code ", p1,
                " at sign-up is linked to you. Each time they buy a plan, you get the matching time."});
}

std::string AppLocalizations::inviteRulesTitle() const {
    return text("inviteRulesTitle", "Invitation reward rules");
}

std::string AppLocalizations::inviteRulesYouGet() const {
    return text("inviteRulesYouGet", "You get");
}

std::string AppLocalizations::inviteSaveImage() const {
    return text("inviteSaveImage", "Save image");
}

// This text leaves the app through a share target, so it has to make sense without any
// surroundings. The order is code, gift, link, and the link is last with nothing after it: "AB12",
// "7 days" and a link give "Sign up with my code AB12 and your first order gets 7 days extra: "
// followed by the link.
std::string AppLocalizations::inviteShareText(std::string p1, std::string p2, std::string p3) const {
    const MessageArg args[] = {p1, p2, p3};
    if (auto found = lookupMessage("inviteShareText", args)) return std::move(*found);
    return cat(
        {"I use Orbelle VPN. Sign up with my code ", p1, " and your first order gets ", p2, " extra: ", p3});
}

// Used without a gift, it takes code and link, so the link is p2 here but p3 in inviteShareText.
// Check the position when switching between the two, because all the values are strings.
std::string AppLocalizations::inviteShareTextPlain(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("inviteShareTextPlain", args)) return std::move(*found);
    return cat({"I use Orbelle VPN. Sign up with my code ", p1, ": ", p2});
}

std::string AppLocalizations::inviteShareTo() const {
    return text("inviteShareTo", "Share to");
}

std::string AppLocalizations::inviteStatAwaiting() const {
    return text("inviteStatAwaiting", "Not bought yet");
}

std::string AppLocalizations::inviteStatGranted() const {
    return text("inviteStatGranted", "Time earned");
}

std::string AppLocalizations::inviteStatInvited() const {
    return text("inviteStatInvited", "Invited");
}

std::string AppLocalizations::inviteStatPaid() const {
    return text("inviteStatPaid", "Paid");
}

// "Waiting" concerns a reward, not a friend; inviteStatAwaiting, "Not bought yet", is the one that
// counts friends without an order.
std::string AppLocalizations::inviteStatusPending() const {
    return text("inviteStatusPending", "Waiting");
}

std::string AppLocalizations::inviteStatusRevoked() const {
    return text("inviteStatusRevoked", "Revoked");
}

// The step texts come in pairs of title and body with the number in the key. The number is not in
// the text itself, so the layout has to draw it and keep each body under its own title.
std::string AppLocalizations::inviteStep1Body() const {
    return text("inviteStep1Body", "Any chat app or social feed works");
}

std::string AppLocalizations::inviteStep1Title() const {
    return text("inviteStep1Title", "Send your link or poster to a friend");
}

std::string AppLocalizations::inviteStep2Body() const {
    return text("inviteStep2Body", "Signing up through your link fills it in");
}

std::string AppLocalizations::inviteStep2Title() const {
    return text("inviteStep2Title", "Your friend enters the code at sign-up");
}

std::string AppLocalizations::inviteStep3Body() const {
    return text("inviteStep3Body", "The time extends your current plan’s expiry");
}

std::string AppLocalizations::inviteStep3Title() const {
    return text("inviteStep3Title", "Each purchase rewards you automatically");
}

std::string AppLocalizations::inviteStepsTitle() const {
    return text("inviteStepsTitle", "Three steps to your reward");
}

// A short tag for the highest reward level. It has no value and no name, so it works just as a
// marker attached to the row it describes.
std::string AppLocalizations::inviteTopTier() const {
    return text("inviteTopTier", "Best");
}

std::string AppLocalizations::inviteUnavailable() const {
    return text("inviteUnavailable", "Invitations aren’t available right now");
}

std::string AppLocalizations::inviteYouGet() const {
    return text("inviteYouGet", "You get");
}

// This is written to the invited friend, while most invite texts address the person inviting. The
// gift is added after payment and not at sign-up, which the last words make clear.
std::string AppLocalizations::inviteeGiftBody() const {
    return text(
        "inviteeGiftBody",
        "Sign up with your friend’s code and your first plan comes with extra time, added once you pay");
}

std::string AppLocalizations::inviteeGiftTitle() const {
    return text("inviteeGiftTitle", "Your welcome gift");
}

std::string AppLocalizations::ja() const {
    return text("ja", "Japanese");
}

std::string AppLocalizations::justNow() const {
    return text("justNow", "Just now");
}

std::string AppLocalizations::ko() const {
    return text("ko", "Korean");
}

std::string AppLocalizations::language() const {
    return text("language", "Language");
}

// This is the title for a single launch that did not finish; launchInterruptedTip is its body.
// crashDetected and crashDetectedTip belong to repeated failures, where the profile is deselected
// as well.
std::string AppLocalizations::launchInterrupted() const {
    return text("launchInterrupted", "Launch did not finish");
}

// After one interrupted launch the setup is skipped for this launch alone and the profile is left
// as it was. The text tells the user to start it by hand, so that action has to be available.
std::string AppLocalizations::launchInterruptedTip() const {
    return text("launchInterruptedTip",
                "The app exited unexpectedly while it was starting up last time. Automatic setup was skipped "
                "for this launch; you can start it manually to retry.");
}

// The launchStep texts name the stage in progress and end in an ellipsis. They hold no percentage
// or time, so showing the right one depends on the caller switching it when a stage begins.
std::string AppLocalizations::launchStepAccount() const {
    return text("launchStepAccount", "Loading your account…");
}

std::string AppLocalizations::launchStepCore() const {
    return text("launchStepCore", "Starting the core…");
}

std::string AppLocalizations::launchStepLineTest() const {
    return text("launchStepLineTest", "Testing line speeds…");
}

std::string AppLocalizations::launchStepSetup() const {
    return text("launchStepSetup", "Applying connection settings…");
}

std::string AppLocalizations::light() const {
    return text("light", "Light");
}

std::string AppLocalizations::loading() const {
    return text("loading", "Loading…");
}

std::string AppLocalizations::logs() const {
    return text("logs", "Logs");
}

// The wording says the update cannot be put off, so it should not appear beside a way to skip it,
// such as noLongerRemind.
std::string AppLocalizations::mandatoryUpdateTip() const {
    return text("mandatoryUpdateTip", "This update is required to continue using the app.");
}

// Minutes use "m" and months "mo", so the two short forms stay distinct: 5 gives "5m ago" here and
// "5mo ago" in monthsAgoShort.
std::string AppLocalizations::minutesAgoShort(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("minutesAgoShort", args)) return std::move(*found);
    return cat({num(p1), "m ago"});
}

std::string AppLocalizations::monthsAgoShort(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("monthsAgoShort", args)) return std::move(*found);
    return cat({num(p1), "mo ago"});
}

std::string AppLocalizations::more() const {
    return text("more", "More");
}

// The status code is an argument so that one sentence can serve more than one kind of denial; 403
// gives "(HTTP 403)". The possible causes it lists are about links and credentials, so other
// client errors belong to networkBadResponseError.
std::string AppLocalizations::networkAccessDeniedError(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("networkAccessDeniedError", args)) return std::move(*found);
    return cat({"The server denied access (HTTP ", num(p1),
                "). The link may have expired, or the credentials are wrong"});
}

// This is the general text for a rejected request, without advice, because the status alone does
// not say what to do. Prefer the more specific members for denial, not found and rate limits.
std::string AppLocalizations::networkBadResponseError(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("networkBadResponseError", args)) return std::move(*found);
    return cat({"The server rejected the request (HTTP ", num(p1), ")"});
}

// Cancelling is not a failure of the network, so the text gives no advice on connections. It needs
// its own branch before the general error texts are considered.
std::string AppLocalizations::networkCancelledError() const {
    return text("networkCancelledError", "The request was cancelled");
}

// This is for an address that was resolved but could not be reached. networkHostLookupError covers
// the earlier step, where the name itself did not resolve, and so points at the URL and DNS
// instead.
std::string AppLocalizations::networkConnectionError() const {
    return text("networkConnectionError",
                "Couldn't connect to the server. Check your network connection or proxy settings");
}

std::string AppLocalizations::networkHostLookupError() const {
    return text("networkHostLookupError",
                "Couldn't resolve the server address. Check that the URL is correct and DNS is working");
}

// The code is passed in although "nothing found" is usually 404, so the text displays the status
// actually received. The advice is to check the URL, since repeating the same request will not
// help.
std::string AppLocalizations::networkNotFoundError(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("networkNotFoundError", args)) return std::move(*found);
    return cat({"Nothing was found at this address (HTTP ", num(p1), "). Check that the URL is correct"});
}

// The code is written into the text and there is no argument, because 429 is the HTTP status for
// too many requests. A caller must therefore use it for that status alone.
std::string AppLocalizations::networkRateLimitedError() const {
    return text("networkRateLimitedError", "Too many requests (HTTP 429). Wait a moment and try again");
}

// This takes free text where the other network errors are fixed sentences. It suits failures
// without a member of their own; the detail after the colon stays in whatever language it came in.
std::string AppLocalizations::networkRequestFailed(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("networkRequestFailed", args)) return std::move(*found);
    return cat({"Network request failed: ", p1});
}

// A server-side failure, where the user can do nothing but wait, so the advice is to try later.
// 502 gives "The server ran into a problem (HTTP 502). Try again later".
std::string AppLocalizations::networkServerError(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("networkServerError", args)) return std::move(*found);
    return cat({"The server ran into a problem (HTTP ", num(p1), "). Try again later"});
}

std::string AppLocalizations::networkSpeed() const {
    return text("networkSpeed", "Network speed");
}

std::string AppLocalizations::networkTimeoutError() const {
    return text("networkTimeoutError", "The request timed out. Check your network or proxy, then try again");
}

// The two halves join at "or " and "the", so the space at the end of the first literal is needed.
// The text names interception as a possible cause and gives no advice to carry on regardless.
std::string AppLocalizations::networkTlsError() const {
    return text("networkTlsError", "Secure connection failed. The server's certificate may be invalid, or "
                                   "the connection is being intercepted");
}

std::string AppLocalizations::noData() const {
    return text("noData", "No data");
}

std::string AppLocalizations::noLongerRemind() const {
    return text("noLongerRemind", "Don't remind me again");
}

std::string AppLocalizations::noNetwork() const {
    return text("noNetwork", "No network");
}

std::string AppLocalizations::noSearchResults() const {
    return text("noSearchResults", "No matching results");
}

// This is about a group whose type does not let the user pick a proxy, not about a failed switch;
// that case is changeProxyFailedTip.
std::string AppLocalizations::notSelectedTip() const {
    return text("notSelectedTip", "The current proxy group cannot be selected");
}

std::string AppLocalizations::openInBrowser() const {
    return text("openInBrowser", "Open in browser");
}

std::string AppLocalizations::optional() const {
    return text("optional", "Optional");
}

std::string AppLocalizations::password() const {
    return text("password", "Password");
}

std::string AppLocalizations::paste() const {
    return text("paste", "Paste");
}

std::string AppLocalizations::pickFromAlbum() const {
    return text("pickFromAlbum", "Choose from album");
}

std::string AppLocalizations::platformAbout() const {
    return text("platformAbout", "About Orbelle VPN");
}

std::string AppLocalizations::platformAccount() const {
    return text("platformAccount", "Platform account");
}

std::string AppLocalizations::platformAccountSuspended() const {
    return text("platformAccountSuspended", "Your account has been suspended. Contact support.");
}

// The sentence is left open because links to platformTerms and platformPrivacyPolicy follow it. It
// has no trailing space, so the layout has to supply the gap.
std::string AppLocalizations::platformAuthAgreement() const {
    return text("platformAuthAgreement", "I have read and agree to");
}

std::string AppLocalizations::platformAuthInviteOptional() const {
    return text("platformAuthInviteOptional", "Invitation code (optional)");
}

// Two short lines with a fixed break. A translation can place the break elsewhere or leave it out,
// so the view should not count on exactly two lines.
std::string AppLocalizations::platformAuthTagline() const {
    return text("platformAuthTagline", "One tap.\nA little closer.");
}

std::string AppLocalizations::platformAuthWelcome() const {
    return text("platformAuthWelcome", "Welcome back");
}

std::string AppLocalizations::platformBackToLogin() const {
    return text("platformBackToLogin", "Back to sign in");
}

std::string AppLocalizations::platformCodeSent() const {
    return text("platformCodeSent", "Verification code sent. Check your email.");
}

// No line is available although the account is known, so the text points to the plan or support
// and not to the network. platformRequestFailed is the one for an unreachable platform.
std::string AppLocalizations::platformConfigUnavailable() const {
    return text("platformConfigUnavailable", "No available lines. Update your plan or contact support.");
}

std::string AppLocalizations::platformConfirmAction() const {
    return text("platformConfirmAction", "Approve sign-in");
}

// Approval on the phone and sign-in on the computer are two steps. This text fills the gap between
// them; platformConfirmDone or platformConfirmDoneSelf follows when the computer is in.
std::string AppLocalizations::platformConfirmApprovedHint() const {
    return text("platformConfirmApprovedHint", "Approved. Waiting for the computer.");
}

std::string AppLocalizations::platformConfirmBusy() const {
    return text("platformConfirmBusy", "Approving…");
}

std::string AppLocalizations::platformConfirmDesktop() const {
    return text("platformConfirmDesktop", "Computer");
}

// Here the phone stays signed in. platformConfirmDoneSelf is the variant for a phone that gave up
// its own slot to the computer, so the choice depends on whether this phone was among the devices
// signed out.
std::string AppLocalizations::platformConfirmDone() const {
    return text("platformConfirmDone", "The computer is signed in; this phone keeps working.");
}

std::string AppLocalizations::platformConfirmDoneSelf() const {
    return text("platformConfirmDoneSelf", "The computer is signed in; this phone has signed out.");
}

std::string AppLocalizations::platformConfirmHint() const {
    return text("platformConfirmHint", "The computer will sign in to your account after you approve.");
}

std::string AppLocalizations::platformConfirmNeedsSelect() const {
    return text("platformConfirmNeedsSelect", "Every slot is taken; choose the devices to sign out.");
}

std::string AppLocalizations::platformConfirmNewPassword() const {
    return text("platformConfirmNewPassword", "Confirm new password");
}

std::string AppLocalizations::platformConfirmPassword() const {
    return text("platformConfirmPassword", "Confirm password");
}

// This is the wording of a consent, to be ticked or accepted before approving. It belongs with
// platformConfirmSelfLogoutHint, which spells out the loss of the plan on this phone.
std::string AppLocalizations::platformConfirmSelfLogoutAccept() const {
    return text("platformConfirmSelfLogoutAccept", "I understand this phone will sign out");
}

std::string AppLocalizations::platformConfirmSelfLogoutHint() const {
    return text("platformConfirmSelfLogoutHint",
                "This phone will sign out and lose this account's plan after you approve.");
}

std::string AppLocalizations::platformConfirmTitle() const {
    return text("platformConfirmTitle", "Approve computer sign-in");
}

std::string AppLocalizations::platformContinueBrowser() const {
    return text("platformContinueBrowser", "Continue in browser");
}

std::string AppLocalizations::platformCurrentPlan() const {
    return text("platformCurrentPlan", "Current plan");
}

std::string AppLocalizations::platformDeviceCurrent() const {
    return text("platformDeviceCurrent", "This device");
}

// The device was already gone when the removal was tried, so the wanted result holds anyway. The
// text claims that list and quota are up to date, so refresh both before showing it.
std::string AppLocalizations::platformDeviceGone() const {
    return text("platformDeviceGone",
                "Another session already removed that device; the list and quota are up to date.");
}

// p1 completes the phrase, so both a relative time and a date work: "5m ago" gives "Last active 5m
// ago".
std::string AppLocalizations::platformDeviceLastActive(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("platformDeviceLastActive", args)) return std::move(*found);
    return cat({"Last active ", p1});
}

std::string AppLocalizations::platformDeviceLoading() const {
    return text("platformDeviceLoading", "Loading devices");
}

std::string AppLocalizations::platformDeviceOffline() const {
    return text("platformDeviceOffline", "Offline");
}

// It explains why the slot count can be higher than the number of devices online. Without it a
// user might expect an offline device to free its slot by itself.
std::string AppLocalizations::platformDeviceOfflineNote() const {
    return text("platformDeviceOfflineNote",
                "Offline devices still hold a slot until they sign out or are removed.");
}

std::string AppLocalizations::platformDeviceOnline() const {
    return text("platformDeviceOnline", "Online");
}

// With one device signed in there is nothing to choose from, so this replaces the list of other
// devices. The current device is signed out through platformLogout instead.
std::string AppLocalizations::platformDeviceOnlyCurrent() const {
    return text("platformDeviceOnlyCurrent",
                "Only this device is signed in; there is nothing else to remove.");
}

// Lowercase because it follows a figure drawn separately, such as the short quota "2 / 5" from
// platformDeviceQuotaShort.
std::string AppLocalizations::platformDeviceQuotaLabel() const {
    return text("platformDeviceQuotaLabel", "devices signed in");
}

// Used devices come first, the limit second: 2 and 5 give "2 / 5". An unlimited plan has no second
// number, which is what platformDeviceUnlimited is for.
std::string AppLocalizations::platformDeviceQuotaShort(std::int64_t p1, std::int64_t p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("platformDeviceQuotaShort", args)) return std::move(*found);
    return cat({num(p1), " / ", num(p2)});
}

// The same two numbers as in platformDeviceQuotaShort, in the same order but as a sentence: 2 and
// 5 give "Currently signed in on 2 devices; device limit: 5."
std::string AppLocalizations::platformDeviceQuotaUsage(std::int64_t p1, std::int64_t p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("platformDeviceQuotaUsage", args)) return std::move(*found);
    return cat({"Currently signed in on ", num(p1), " devices; device limit: ", num(p2), "."});
}

// The old list stays on screen and this text says so. It must not be shown over an empty list,
// because it refers to a last synced result.
std::string AppLocalizations::platformDeviceRefreshFailed() const {
    return text("platformDeviceRefreshFailed",
                "Could not refresh the device list; showing the last synced result.");
}

std::string AppLocalizations::platformDeviceRemove() const {
    return text("platformDeviceRemove", "Remove");
}

// The message describes the effect on the chosen device, not on the one in the user's hand. It
// belongs under platformDeviceRemoveTitle and should be confirmed before the removal is sent.
std::string AppLocalizations::platformDeviceRemoveMessage() const {
    return text("platformDeviceRemoveMessage",
                "This device will sign out, disconnect, and lose this account's plan.");
}

std::string AppLocalizations::platformDeviceRemoveTitle() const {
    return text("platformDeviceRemoveTitle", "Remove this device?");
}

// p1 is the device name and starts the sentence. The text states that the slot is already free, so
// it comes after the platform has accepted the removal.
std::string AppLocalizations::platformDeviceRemoved(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("platformDeviceRemoved", args)) return std::move(*found);
    return cat({p1, " was removed and its slot was released."});
}

std::string AppLocalizations::platformDeviceSignedIn() const {
    return text("platformDeviceSignedIn", "Signed-in devices");
}

std::string AppLocalizations::platformDeviceTypeDesktop() const {
    return text("platformDeviceTypeDesktop", "Computer");
}

std::string AppLocalizations::platformDeviceTypeMobile() const {
    return text("platformDeviceTypeMobile", "Phone");
}

std::string AppLocalizations::platformDeviceUnlimited() const {
    return text("platformDeviceUnlimited", "Unlimited");
}

std::string AppLocalizations::platformDeviceUnlimitedHint() const {
    return text("platformDeviceUnlimitedHint", "This plan does not limit signed-in devices.");
}

std::string AppLocalizations::platformDevices() const {
    return text("platformDevices", "Devices");
}

std::string AppLocalizations::platformDevicesLoginRequired() const {
    return text("platformDevicesLoginRequired", "Sign in to manage your devices.");
}

std::string AppLocalizations::platformEmail() const {
    return text("platformEmail", "Email");
}

std::string AppLocalizations::platformEmailCode() const {
    return text("platformEmailCode", "Email code");
}

std::string AppLocalizations::platformForgotPassword() const {
    return text("platformForgotPassword", "Forgot password");
}

std::string AppLocalizations::platformForgotPasswordSubtitle() const {
    return text("platformForgotPasswordSubtitle", "Enter your email and we'll send a verification code.");
}

std::string AppLocalizations::platformGoogleCallbackBadge() const {
    return text("platformGoogleCallbackBadge", "Secure sign-in");
}

// The callback texts with these hints are for the page in the browser, so they speak of returning
// to the app. platformGoogleCancelled reports the same event inside the app, where that advice
// would make no sense.
std::string AppLocalizations::platformGoogleCallbackCancelledHint() const {
    return text("platformGoogleCallbackCancelledHint",
                "You cancelled this Google authorization. Return to the app to try again.");
}

std::string AppLocalizations::platformGoogleCallbackCloseHint() const {
    return text("platformGoogleCallbackCloseHint",
                "You can close this page. Check your sign-in progress in the app.");
}

// The hint names the taskbar and the Dock, so it fits desktop systems. It also mentions "the
// button above", which is platformGoogleCallbackOpenApp.
std::string AppLocalizations::platformGoogleCallbackHint() const {
    return text(
        "platformGoogleCallbackHint",
        "If the window does not appear, use the button above or open the app from your taskbar or Dock.");
}

std::string AppLocalizations::platformGoogleCallbackInvalid() const {
    return text("platformGoogleCallbackInvalid", "Invalid authorization link");
}

std::string AppLocalizations::platformGoogleCallbackInvalidHint() const {
    return text("platformGoogleCallbackInvalidHint", "Return to the app and start Google sign-in again.");
}

std::string AppLocalizations::platformGoogleCallbackOpenApp() const {
    return text("platformGoogleCallbackOpenApp", "Return to app");
}

// The authorization is complete, but the sign-in is not: platformGoogleCallbackReturning still has
// to happen in the app. Don't change it to say that the user is signed in.
std::string AppLocalizations::platformGoogleCallbackReceived() const {
    return text("platformGoogleCallbackReceived", "Google authorization complete");
}

std::string AppLocalizations::platformGoogleCallbackReturning() const {
    return text("platformGoogleCallbackReturning", "Returning to the app to finish signing in.");
}

std::string AppLocalizations::platformGoogleCancelled() const {
    return text("platformGoogleCancelled", "Google sign-in cancelled.");
}

std::string AppLocalizations::platformGoogleContinue() const {
    return text("platformGoogleContinue", "Continue with Google");
}

// A single lowercase word between two ways of signing in. It is not a piece of a longer sentence,
// so other texts should not be built around it.
std::string AppLocalizations::platformGoogleDivider() const {
    return text("platformGoogleDivider", "or");
}

std::string AppLocalizations::platformGoogleTermsHint() const {
    return text("platformGoogleTermsHint", "Agree to the terms above to register with Google.");
}

std::string AppLocalizations::platformGoogleTimedOut() const {
    return text("platformGoogleTimedOut", "Google sign-in timed out. Please try again.");
}

std::string AppLocalizations::platformGoogleVerifyEmail(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("platformGoogleVerifyEmail", args)) return std::move(*found);
    return cat({"Verify ", p1, " to link your existing account."});
}

std::string AppLocalizations::platformGoogleWaiting() const {
    return text("platformGoogleWaiting", "Continue in your browser…");
}

std::string AppLocalizations::platformInvalidEmail() const {
    return text("platformInvalidEmail", "Enter a valid email address.");
}

// The number of digits is part of the text and takes no argument. A different code length needs
// this string and its translations changed together with the check on the field.
std::string AppLocalizations::platformInvalidEmailCode() const {
    return text("platformInvalidEmailCode", "Enter the 6-digit email code.");
}

std::string AppLocalizations::platformLimitAvailable() const {
    return text("platformLimitAvailable", "A slot is free now");
}

std::string AppLocalizations::platformLimitBack() const {
    return text("platformLimitBack", "Enter the password again");
}

std::string AppLocalizations::platformLimitBusy() const {
    return text("platformLimitBusy", "Signing in…");
}

std::string AppLocalizations::platformLimitFull() const {
    return text("platformLimitFull", "Every device slot is taken");
}

// p1 is the plan's limit and p2 the least number of devices to sign out. With a limit of 3 and one
// device too many the call is (3, 1), giving "This plan allows up to 3 devices; choose at least 1
// to sign out."
std::string AppLocalizations::platformLimitHint(std::int64_t p1, std::int64_t p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("platformLimitHint", args)) return std::move(*found);
    return cat({"This plan allows up to ", num(p1), " devices; choose at least ", num(p2), " to sign out."});
}

// This replaces platformLimitHint when a slot has opened up in the meantime. It goes with
// platformLimitAvailable and platformLimitSubmitIdle, since nothing has to be chosen any more.
std::string AppLocalizations::platformLimitHintReady() const {
    return text("platformLimitHintReady", "Another device signed out; you can sign in this one.");
}

std::string AppLocalizations::platformLimitSelect() const {
    return text("platformLimitSelect", "Choose devices to sign out");
}

// The button does two things, signing out the chosen devices and then signing in here, and the
// text names both. platformLimitSubmitIdle is for the case in which just the second is left.
std::string AppLocalizations::platformLimitSubmit() const {
    return text("platformLimitSubmit", "Sign out the chosen devices and continue");
}

std::string AppLocalizations::platformLimitSubmitIdle() const {
    return text("platformLimitSubmitIdle", "Sign in this device");
}

// p1 is the name of the device waiting to get in, which helps to tell it from the devices offered
// for sign-out: "Laptop" gives "Signing in · Laptop".
std::string AppLocalizations::platformLimitThisDevice(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("platformLimitThisDevice", args)) return std::move(*found);
    return cat({"Signing in · ", p1});
}

std::string AppLocalizations::platformLiveSupport() const {
    return text("platformLiveSupport", "Live chat");
}

std::string AppLocalizations::platformLogin() const {
    return text("platformLogin", "Sign in");
}

std::string AppLocalizations::platformLoginPasswordTab() const {
    return text("platformLoginPasswordTab", "Password");
}

std::string AppLocalizations::platformLoginQrTab() const {
    return text("platformLoginQrTab", "Scan to sign in");
}

std::string AppLocalizations::platformLoginRequired() const {
    return text("platformLoginRequired", "Sign in to sync your plan.");
}

// What failed is saving the sign-in preferences on this device, not the sign-in with the platform.
// The advice to try again is about that local step.
std::string AppLocalizations::platformLoginStorageFailed() const {
    return text("platformLoginStorageFailed", "Unable to save sign-in preferences. Please try again.");
}

std::string AppLocalizations::platformLogout() const {
    return text("platformLogout", "Sign out");
}

std::string AppLocalizations::platformNewPassword() const {
    return text("platformNewPassword", "New password");
}

std::string AppLocalizations::platformNoPlan() const {
    return text("platformNoPlan", "No plan");
}

// The address of the service is missing from the setup, so trying again does not help. That is why
// the text differs from platformRequestFailed and offers no retry.
std::string AppLocalizations::platformNotConfigured() const {
    return text("platformNotConfigured", "The platform service address has not been configured.");
}

std::string AppLocalizations::platformNotificationAcknowledge() const {
    return text("platformNotificationAcknowledge", "Got it");
}

std::string AppLocalizations::platformNotificationAnnouncement() const {
    return text("platformNotificationAnnouncement", "Announcement");
}

std::string AppLocalizations::platformNotificationCenter() const {
    return text("platformNotificationCenter", "Notification center");
}

std::string AppLocalizations::platformNotificationDetail() const {
    return text("platformNotificationDetail", "Notification details");
}

std::string AppLocalizations::platformNotificationEmpty() const {
    return text("platformNotificationEmpty", "No notifications yet.");
}

std::string AppLocalizations::platformNotificationImportant() const {
    return text("platformNotificationImportant", "Important");
}

std::string AppLocalizations::platformNotificationMarkAllRead() const {
    return text("platformNotificationMarkAllRead", "Mark all read");
}

std::string AppLocalizations::platformNotificationPermissionDenied() const {
    return text("platformNotificationPermissionDenied", "System notification permission was not granted.");
}

std::string AppLocalizations::platformNotificationSystem() const {
    return text("platformNotificationSystem", "System");
}

std::string AppLocalizations::platformNotificationSystemNotifications() const {
    return text("platformNotificationSystemNotifications", "System notifications");
}

std::string AppLocalizations::platformNotificationViewDetails() const {
    return text("platformNotificationViewDetails", "View details");
}

std::string AppLocalizations::platformNotifications() const {
    return text("platformNotifications", "Notifications");
}

std::string AppLocalizations::platformPassword() const {
    return text("platformPassword", "Password");
}

// The eight characters are fixed in the wording. The check on the field has to use the same
// minimum, because nothing here passes the limit along.
std::string AppLocalizations::platformPasswordMinLength() const {
    return text("platformPasswordMinLength", "Use at least 8 characters for your password.");
}

std::string AppLocalizations::platformPasswordMismatch() const {
    return text("platformPasswordMismatch", "The passwords do not match.");
}

std::string AppLocalizations::platformPasswordUpdated() const {
    return text("platformPasswordUpdated", "Password updated. Sign in with your new password.");
}

std::string AppLocalizations::platformPermanent() const {
    return text("platformPermanent", "Never expires");
}

std::string AppLocalizations::platformPrivacyPolicy() const {
    return text("platformPrivacyPolicy", "Privacy policy");
}

// Shown around a purchase, it says that no manual step follows. If syncing fails all the same,
// storePaymentSyncFailed is the text that tells the user what to do.
std::string AppLocalizations::platformPurchaseSyncNotice() const {
    return text("platformPurchaseSyncNotice",
                "Your plan and routes sync to this account automatically after purchase.");
}

// The platformQr texts come as a title and a matching Hint for each stage of the scan. Take both
// from the same stage, since the hint often continues the title's thought and says what to do
// next.
std::string AppLocalizations::platformQrApproved() const {
    return text("platformQrApproved", "Phone approved");
}

std::string AppLocalizations::platformQrApprovedHint() const {
    return text("platformQrApprovedHint", "Getting this computer signed in.");
}

std::string AppLocalizations::platformQrCancelled() const {
    return text("platformQrCancelled", "This QR sign-in was cancelled");
}

std::string AppLocalizations::platformQrCancelledHint() const {
    return text("platformQrCancelledHint", "This computer is not signed in.");
}

// The session is still known but was picked up differently than before, so the hint asks for the
// same phone. An expired code is another case, with platformQrExpired, where any fresh scan will
// do.
std::string AppLocalizations::platformQrConflict() const {
    return text("platformQrConflict", "This scan session changed");
}

std::string AppLocalizations::platformQrConflictHint() const {
    return text("platformQrConflictHint", "Refresh the QR code and scan with the same phone.");
}

std::string AppLocalizations::platformQrCreateFailed() const {
    return text("platformQrCreateFailed", "Could not create a QR code");
}

std::string AppLocalizations::platformQrCreateFailedHint() const {
    return text("platformQrCreateFailedHint", "Check your connection and try again.");
}

std::string AppLocalizations::platformQrCreating() const {
    return text("platformQrCreating", "Creating a QR code");
}

std::string AppLocalizations::platformQrCreatingHint() const {
    return text("platformQrCreatingHint", "One moment.");
}

std::string AppLocalizations::platformQrExchanging() const {
    return text("platformQrExchanging", "Finishing sign-in");
}

std::string AppLocalizations::platformQrExchangingHint() const {
    return text("platformQrExchangingHint", "One moment while the grant is verified.");
}

std::string AppLocalizations::platformQrExpired() const {
    return text("platformQrExpired", "The QR code expired");
}

std::string AppLocalizations::platformQrExpiredHint() const {
    return text("platformQrExpiredHint", "Refresh it and scan again.");
}

// The argument is the number of seconds left, so this text has to be requested again each time the
// countdown changes. 45 gives "Expires in 45s".
std::string AppLocalizations::platformQrExpiresIn(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("platformQrExpiresIn", args)) return std::move(*found);
    // The "s" follows the number directly and serves as the unit for seconds, not as a plural
    // ending. secondsCount is the spelled-out form with a plural choice.
    return cat({"Expires in ", num(p1), "s"});
}

// The phone had approved, but its own session is no longer valid, so the approval cannot be used.
// The hint therefore asks for a valid phone session and not just another scan.
std::string AppLocalizations::platformQrInvalidated() const {
    return text("platformQrInvalidated", "The phone's approval no longer holds");
}

std::string AppLocalizations::platformQrInvalidatedHint() const {
    return text("platformQrInvalidatedHint", "Scan again with a valid phone session.");
}

std::string AppLocalizations::platformQrNeedsConfirm() const {
    return text("platformQrNeedsConfirm", "The phone must confirm again");
}

// The phone approved a choice of devices that no longer fits the quota. The user has to choose
// again on the phone, so the computer can do no more than wait and display this.
std::string AppLocalizations::platformQrNeedsConfirmHint() const {
    return text("platformQrNeedsConfirmHint",
                "The device quota changed; choose the devices again on your phone.");
}

std::string AppLocalizations::platformQrRefresh() const {
    return text("platformQrRefresh", "Refresh QR code");
}

std::string AppLocalizations::platformQrScanned() const {
    return text("platformQrScanned", "Scanned");
}

std::string AppLocalizations::platformQrScannedHint() const {
    return text("platformQrScannedHint", "Approve the sign-in on your phone.");
}

std::string AppLocalizations::platformQrUnknown() const {
    return text("platformQrUnknown", "The result is not confirmed yet");
}

std::string AppLocalizations::platformQrUnknownHint() const {
    return text("platformQrUnknownHint", "Start the sign-in again.");
}

std::string AppLocalizations::platformQrWaiting() const {
    return text("platformQrWaiting", "Open the scan tool on your phone");
}

// The path names labels of the phone app, "Me" and "Scan", which are simpleMe and
// platformScanTitle. Renaming either label means updating this sentence in the same language.
std::string AppLocalizations::platformQrWaitingHint() const {
    return text("platformQrWaitingHint",
                "In the signed-in app, open Me and tap Scan at the top right, then approve this computer.");
}

std::string AppLocalizations::platformRegister() const {
    return text("platformRegister", "Create account");
}

std::string AppLocalizations::platformRegisterSubtitle() const {
    return text("platformRegisterSubtitle", "Create an account to start using Orbelle VPN.");
}

std::string AppLocalizations::platformRegistering() const {
    return text("platformRegistering", "Creating your account…");
}

std::string AppLocalizations::platformRememberPassword() const {
    return text("platformRememberPassword", "Remember password");
}

std::string AppLocalizations::platformRenewPlan() const {
    return text("platformRenewPlan", "Renew plan");
}

std::string AppLocalizations::platformRequestFailed() const {
    return text("platformRequestFailed", "Unable to contact the platform. Please try again.");
}

std::string AppLocalizations::platformResetPassword() const {
    return text("platformResetPassword", "Reset password");
}

std::string AppLocalizations::platformResettingPassword() const {
    return text("platformResettingPassword", "Resetting your password…");
}

std::string AppLocalizations::platformScanDeviceDescription() const {
    return text("platformScanDeviceDescription", "Scan the desktop sign-in QR code to sign in there.");
}

std::string AppLocalizations::platformScanHint() const {
    return text("platformScanHint", "Point the camera at the QR code on the desktop sign-in screen");
}

// The code was read without trouble but is not one for signing in. pleaseUploadValidQrcode is the
// text for an image in which no usable code was found.
std::string AppLocalizations::platformScanInvalid() const {
    return text("platformScanInvalid", "This is not a sign-in QR code");
}

std::string AppLocalizations::platformScanLoginRequired() const {
    return text("platformScanLoginRequired", "Sign in to your account before scanning.");
}

std::string AppLocalizations::platformScanTitle() const {
    return text("platformScanTitle", "Scan");
}

std::string AppLocalizations::platformSendCode() const {
    return text("platformSendCode", "Send code");
}

// The session ran out, so the user has to prove the account again. The wording avoids suggesting a
// wrong password, which would send the user to a reset.
std::string AppLocalizations::platformSessionInvalid() const {
    return text("platformSessionInvalid", "Your sign-in has expired. Verify your account and continue.");
}

std::string AppLocalizations::platformSignInToConnect() const {
    return text("platformSignInToConnect", "Sign in to connect");
}

std::string AppLocalizations::platformSigningIn() const {
    return text("platformSigningIn", "Signing in…");
}

std::string AppLocalizations::platformSubscriptionActive() const {
    return text("platformSubscriptionActive", "Plan active");
}

std::string AppLocalizations::platformSupport() const {
    return text("platformSupport", "Customer support");
}

std::string AppLocalizations::platformSupportTickets() const {
    return text("platformSupportTickets", "Support tickets");
}

// The platformSync texts name the stages after sign-in, from session to account to servers and
// lines. They are progress texts, so none of them says that a stage has finished.
std::string AppLocalizations::platformSyncAccount() const {
    return text("platformSyncAccount", "Getting your account…");
}

std::string AppLocalizations::platformSyncLines() const {
    return text("platformSyncLines", "Getting the line list…");
}

std::string AppLocalizations::platformSyncProfile() const {
    return text("platformSyncProfile", "Getting servers…");
}

std::string AppLocalizations::platformSyncSession() const {
    return text("platformSyncSession", "Restoring your sign-in…");
}

std::string AppLocalizations::platformSyncSignIn() const {
    return text("platformSyncSignIn", "Signing in…");
}

std::string AppLocalizations::platformTerms() const {
    return text("platformTerms", "Terms of service");
}

std::string AppLocalizations::platformTermsRequired() const {
    return text("platformTermsRequired", "Read and accept the terms and privacy policy.");
}

// The data allowance is used up, which is different from an expired plan, covered by
// simpleExpiredNotice. The first may end with a reset, the second needs a renewal.
std::string AppLocalizations::platformTrafficExhausted() const {
    return text("platformTrafficExhausted", "Traffic allowance exhausted");
}

std::string AppLocalizations::platformUpdateSubscription() const {
    return text("platformUpdateSubscription", "Update plan");
}

std::string AppLocalizations::platformUpgradePlan() const {
    return text("platformUpgradePlan", "Upgrade plan");
}

std::string AppLocalizations::platformVisitStore() const {
    return text("platformVisitStore", "Visit store");
}

// The platform asks for a check that the app cannot show, so the user leaves for the browser and
// comes back. The sign-in must be possible again after that, as the last words say.
std::string AppLocalizations::platformWebVerification() const {
    return text("platformWebVerification",
                "Complete the platform’s web verification in your browser, then return to sign in.");
}

std::string AppLocalizations::pleaseUploadValidQrcode() const {
    return text("pleaseUploadValidQrcode", "Please upload a valid QR code");
}

std::string AppLocalizations::port() const {
    return text("port", "Port");
}

// p1 is the label of the field, so one text serves several port fields: "Port" gives "Port must be
// between 1024 and 49151". The range is fixed here; it leaves out the system ports below 1024 and
// the dynamic ports from 49152 up.
std::string AppLocalizations::portTip(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("portTip", args)) return std::move(*found);
    return cat({p1, " must be between 1024 and 49151"});
}

std::string AppLocalizations::preferred() const {
    return text("preferred", "Preferred");
}

std::string AppLocalizations::profiles() const {
    return text("profiles", "Profiles");
}

std::string AppLocalizations::proxies() const {
    return text("proxies", "Proxies");
}

std::string AppLocalizations::qrcode() const {
    return text("qrcode", "QR code");
}

std::string AppLocalizations::refresh() const {
    return text("refresh", "Refresh");
}

std::string AppLocalizations::requests() const {
    return text("requests", "Requests");
}

std::string AppLocalizations::required() const {
    return text("required", "Required");
}

std::string AppLocalizations::resources() const {
    return text("resources", "Resources");
}

std::string AppLocalizations::retry() const {
    return text("retry", "Retry");
}

std::string AppLocalizations::ru() const {
    return text("ru", "Russian");
}

std::string AppLocalizations::rule() const {
    return text("rule", "Rule");
}

// Three rule set errors are kept apart: nothing usable inside, a file that cannot be read, and a
// mix of kinds. Each points the user at a different repair, so a general error text would lose
// information.
std::string AppLocalizations::ruleSetEmptyTip() const {
    return text("ruleSetEmptyTip", "The rule set has no usable entries");
}

std::string AppLocalizations::ruleSetInvalidTip() const {
    return text("ruleSetInvalidTip", "This mrs file cannot be read");
}

// A rule set is expected to hold either domains or IP ranges. With both inside, neither type fits,
// and that is why the text speaks of the type and not of a damaged file.
std::string AppLocalizations::ruleSetMixedTip() const {
    return text("ruleSetMixedTip", "The rule set mixes domains and IP ranges, so its type cannot be told");
}

// p1 is the normal title of the app and the marker is added after it. Pass the plain title each
// time; passing a result back in would add "(Safe mode)" twice.
std::string AppLocalizations::safeModeAppTitle(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("safeModeAppTitle", args)) return std::move(*found);
    return cat({p1, " (Safe mode)"});
}

std::string AppLocalizations::save() const {
    return text("save", "Save");
}

std::string AppLocalizations::search() const {
    return text("search", "Search");
}

// The number goes to the lookup unchanged, and the English picks its form here: 30 gives "30
// seconds". The singular branch is a fixed "1 second" and does not use num.
std::string AppLocalizations::secondsCount(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("secondsCount", args)) return std::move(*found);
    return (englishPluralIsOne(p1) ? std::string("1 second") : cat({num(p1), " seconds"}));
}

std::string AppLocalizations::select() const {
    return text("select", "Select");
}

std::string AppLocalizations::selectAll() const {
    return text("selectAll", "Select all");
}

std::string AppLocalizations::settings() const {
    return text("settings", "Settings");
}

std::string AppLocalizations::show() const {
    return text("show", "Show");
}

std::string AppLocalizations::showLess() const {
    return text("showLess", "Collapse");
}

std::string AppLocalizations::showMore() const {
    return text("showMore", "Expand");
}

std::string AppLocalizations::showPassword() const {
    return text("showPassword", "Show password");
}

std::string AppLocalizations::simpleAllLines() const {
    return text("simpleAllLines", "All lines");
}

std::string AppLocalizations::simpleAutoConnect() const {
    return text("simpleAutoConnect", "Connect automatically on launch");
}

// p1 is the line that automatic selection is using at the moment, so the text has to be asked for
// again when the selection moves. "Tokyo 1" gives "Now: Tokyo 1".
std::string AppLocalizations::simpleAutoSelectCurrent(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("simpleAutoSelectCurrent", args)) return std::move(*found);
    return cat({"Now: ", p1});
}

std::string AppLocalizations::simpleAutoSelectDescription() const {
    return text("simpleAutoSelectDescription", "Automatically select a low-latency line");
}

std::string AppLocalizations::simpleAutoSelectRecommended() const {
    return text("simpleAutoSelectRecommended", "Automatic (recommended)");
}

std::string AppLocalizations::simpleChoosePlanNotice() const {
    return text("simpleChoosePlanNotice", "Choose a plan to connect");
}

// The English matches simpleChoosePlanNotice, but this key and that one can be used as button and
// as notice. Languages that phrase commands and notices differently need both.
std::string AppLocalizations::simpleChoosePlanToConnect() const {
    return text("simpleChoosePlanToConnect", "Choose a plan to connect");
}

std::string AppLocalizations::simpleConnect() const {
    return text("simpleConnect", "Connect now");
}

std::string AppLocalizations::simpleConnection() const {
    return text("simpleConnection", "Connect");
}

std::string AppLocalizations::simpleConnectionFailed() const {
    return text("simpleConnectionFailed", "Connection failed");
}

std::string AppLocalizations::simpleCurrentLine() const {
    return text("simpleCurrentLine", "Current line");
}

std::string AppLocalizations::simpleDirect() const {
    return text("simpleDirect", "Direct all traffic");
}

std::string AppLocalizations::simpleDirectRunning() const {
    return text("simpleDirectRunning", "Running in direct mode");
}

std::string AppLocalizations::simpleDisconnect() const {
    return text("simpleDisconnect", "Disconnect");
}

// The remaining amount is passed as text with its unit and opens the sentence: "0 GB" gives "0 GB
// remaining. Visit the store". The sentence does not end in a full stop, matching the neighbouring
// notices.
std::string AppLocalizations::simpleExhaustedNotice(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("simpleExhaustedNotice", args)) return std::move(*found);
    return cat({p1, " remaining. Visit the store"});
}

std::string AppLocalizations::simpleExpiredNotice() const {
    return text("simpleExpiredNotice", "Your plan has expired. Renew it to connect");
}

std::string AppLocalizations::simpleFreeLines() const {
    return text("simpleFreeLines", "Free lines");
}

std::string AppLocalizations::simpleGlobal() const {
    return text("simpleGlobal", "Proxy all traffic");
}

std::string AppLocalizations::simpleGuestPurchaseNotice() const {
    return text("simpleGuestPurchaseNotice", "Sign in to buy. Your plan syncs to your account");
}

std::string AppLocalizations::simpleLineDirect() const {
    return text("simpleLineDirect", "Direct");
}

std::string AppLocalizations::simpleLineLocked() const {
    return text("simpleLineLocked", "Locked");
}

std::string AppLocalizations::simpleLineRelay() const {
    return text("simpleLineRelay", "Relay");
}

// p1 is the plan to renew and p2 the line the user wanted. "Pro" and "Tokyo 1" give "Renew Pro to
// use Tokyo 1".
std::string AppLocalizations::simpleLineRenewMessage(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("simpleLineRenewMessage", args)) return std::move(*found);
    return cat({"Renew ", p1, " to use ", p2});
}

// The arguments are in the same order as in simpleLineRenewMessage, but p1 names a plan the user
// doesn't have yet. Choosing between the two depends on whether the present plan would cover the
// line once renewed.
std::string AppLocalizations::simpleLineUpgradeMessage(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("simpleLineUpgradeMessage", args)) return std::move(*found);
    return cat({"Upgrade to ", p1, " to use ", p2});
}

std::string AppLocalizations::simpleLines() const {
    return text("simpleLines", "Locations");
}

// The lines are not known before connecting, so this is not an error. simpleLinesLoading covers
// the wait and simpleLinesSyncNotice the case where nothing came back.
std::string AppLocalizations::simpleLinesAfterConnect() const {
    return text("simpleLinesAfterConnect", "Connect to load available lines");
}

std::string AppLocalizations::simpleLinesLoading() const {
    return text("simpleLinesLoading", "Loading lines…");
}

std::string AppLocalizations::simpleLinesSyncNotice() const {
    return text("simpleLinesSyncNotice", "No lines are available. Update your plan and try again");
}

std::string AppLocalizations::simpleLoginAccount() const {
    return text("simpleLoginAccount", "Sign in");
}

std::string AppLocalizations::simpleLoginSyncNotice() const {
    return text("simpleLoginSyncNotice", "Your plan and lines sync automatically after sign-in");
}

std::string AppLocalizations::simpleLoginToViewLines() const {
    return text("simpleLoginToViewLines", "Sign in to view lines");
}

// The key is what the catalogue and the callers use, and it does not have to match the words in
// the text. Renaming it would cut the link to existing translations, so change the wording and
// leave the key alone.
std::string AppLocalizations::simpleLoginWrenly() const {
    return text("simpleLoginWrenly", "Sign in to Orbelle VPN");
}

std::string AppLocalizations::simpleMe() const {
    return text("simpleMe", "Me");
}

std::string AppLocalizations::simpleNoAvailableLine() const {
    return text("simpleNoAvailableLine", "No available line");
}

std::string AppLocalizations::simpleNoUsablePlan() const {
    return text("simpleNoUsablePlan", "No available plan yet");
}

std::string AppLocalizations::simpleNotSubscribed() const {
    return text("simpleNotSubscribed", "No plan");
}

std::string AppLocalizations::simplePlanExpired() const {
    return text("simplePlanExpired", "Expired");
}

// The plan name or date comes first as text and the days left second as a number, so the plural is
// decided by p2 and not by p1. "Pro" and 12 give "Pro · 12 days left".
std::string AppLocalizations::simplePlanExpiry(std::string p1, std::int64_t p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("simplePlanExpiry", args)) return std::move(*found);
    // The plural choice is made inside the list for cat. The temporary string it yields lives
    // until the end of the full expression, so it is still there while cat reads the pieces.
    return cat(
        {p1, " · ", (englishPluralIsOne(p2) ? std::string("1 day left") : cat({num(p2), " days left"}))});
}

std::string AppLocalizations::simpleRegionAfrica() const {
    return text("simpleRegionAfrica", "Africa");
}

// "All" is a filter choice and not a region, and simpleRegionOther gathers the rest. The regions
// are sorted by key here, so the order on screen has to be set elsewhere.
std::string AppLocalizations::simpleRegionAll() const {
    return text("simpleRegionAll", "All");
}

std::string AppLocalizations::simpleRegionCentralAsia() const {
    return text("simpleRegionCentralAsia", "Central Asia");
}

std::string AppLocalizations::simpleRegionEastAsia() const {
    return text("simpleRegionEastAsia", "East Asia");
}

std::string AppLocalizations::simpleRegionEurope() const {
    return text("simpleRegionEurope", "Europe");
}

std::string AppLocalizations::simpleRegionMiddleEast() const {
    return text("simpleRegionMiddleEast", "Middle East");
}

std::string AppLocalizations::simpleRegionNorthAmerica() const {
    return text("simpleRegionNorthAmerica", "North America");
}

std::string AppLocalizations::simpleRegionOceania() const {
    return text("simpleRegionOceania", "Oceania");
}

std::string AppLocalizations::simpleRegionOther() const {
    return text("simpleRegionOther", "Other regions");
}

std::string AppLocalizations::simpleRegionSouthAmerica() const {
    return text("simpleRegionSouthAmerica", "South America");
}

std::string AppLocalizations::simpleRegionSouthAsia() const {
    return text("simpleRegionSouthAsia", "South Asia");
}

std::string AppLocalizations::simpleRegionSoutheastAsia() const {
    return text("simpleRegionSoutheastAsia", "Southeast Asia");
}

// An integer percentage cannot express a small remainder: 0.4 would become 0 and look like nothing
// left. This text covers that range, and simpleRemainingPercent takes over from 1 upward.
std::string AppLocalizations::simpleRemainingLessOne() const {
    return text("simpleRemainingLessOne", "Less than 1% remaining");
}

// The percent sign is part of the text, so the argument is a plain whole number from 0 to 100: 45
// gives "45% remaining". No range check is made here.
std::string AppLocalizations::simpleRemainingPercent(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("simpleRemainingPercent", args)) return std::move(*found);
    return cat({num(p1), "% remaining"});
}

std::string AppLocalizations::simpleRemainingTraffic() const {
    return text("simpleRemainingTraffic", "Remaining data");
}

// The label ends openly because the time until the reset is drawn after it. It has no trailing
// space, so the layout provides the gap.
std::string AppLocalizations::simpleResetCountdown() const {
    return text("simpleResetCountdown", "Resets in");
}

std::string AppLocalizations::simpleRouting() const {
    return text("simpleRouting", "Routing");
}

std::string AppLocalizations::simpleRule() const {
    return text("simpleRule", "Smart routing");
}

std::string AppLocalizations::simpleSearchLines() const {
    return text("simpleSearchLines", "Search lines");
}

std::string AppLocalizations::simpleSignedOut() const {
    return text("simpleSignedOut", "Signed out");
}

std::string AppLocalizations::simpleStore() const {
    return text("simpleStore", "Store");
}

std::string AppLocalizations::simpleStoreRenew() const {
    return text("simpleStoreRenew", "Renew");
}

std::string AppLocalizations::simpleSubscription() const {
    return text("simpleSubscription", "Current plan");
}

std::string AppLocalizations::simpleSwitchLine() const {
    return text("simpleSwitchLine", "Switch line");
}

std::string AppLocalizations::simpleThisSession() const {
    return text("simpleThisSession", "This session");
}

// The value is a time of day, already formatted for the user's clock: "14:30" gives "Today 14:30".
// The caller has to make sure that the moment really falls on the current day.
std::string AppLocalizations::simpleTodayAt(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("simpleTodayAt", args)) return std::move(*found);
    return cat({"Today ", p1});
}

std::string AppLocalizations::simpleTodayFreeTraffic() const {
    return text("simpleTodayFreeTraffic", "Free data today");
}

std::string AppLocalizations::simpleTotalTraffic() const {
    return text("simpleTotalTraffic", "Total");
}

std::string AppLocalizations::simpleUnlockLines() const {
    return text("simpleUnlockLines", "Upgrade to unlock");
}

// The value can be a clock time, a date or the result of simpleTodayAt, though the capital in
// "Today" then stands in the middle of the sentence. "14:30" gives "Data updated 14:30".
std::string AppLocalizations::simpleUpdatedAt(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("simpleUpdatedAt", args)) return std::move(*found);
    return cat({"Data updated ", p1});
}

std::string AppLocalizations::simpleUsedTraffic() const {
    return text("simpleUsedTraffic", "Used");
}

std::string AppLocalizations::simpleWelcome() const {
    return text("simpleWelcome", "Welcome to Orbelle VPN");
}

// Leaving both fields empty is a valid choice and means authentication by IP. Saving also turns
// the chain on, so the text warns that the button does more than store values.
std::string AppLocalizations::socks5ChainAuthenticationHint() const {
    return text("socks5ChainAuthenticationHint",
                "Credentials are stored securely on this device for this account. Leave both empty for IP "
                "whitelist authentication. Saving enables the chain.");
}

// While the chain is enabled, proxy traffic is blocked if the exit cannot be used, and is not sent
// out through an ordinary node. The user has to turn the chain off to get ordinary nodes back,
// which the second sentence explains.
std::string AppLocalizations::socks5ChainBlocked() const {
    return text("socks5ChainBlocked", "Access is unavailable. Proxy traffic is blocked while chaining is "
                                      "enabled. Turn it off to use ordinary nodes.");
}

// The order of the two hops matters: first a node of this service, then the user's own proxy.
// Websites see the address of the second one, as the last sentence says.
std::string AppLocalizations::socks5ChainDescription() const {
    return text("socks5ChainDescription",
                "Connect through a Orbelle node, then your chosen proxy to reach overseas services. A "
                "residential proxy can provide the exit IP seen by websites.");
}

std::string AppLocalizations::socks5ChainEnable() const {
    return text("socks5ChainEnable", "Enable proxy chain");
}

std::string AppLocalizations::socks5ChainEndpoint() const {
    return text("socks5ChainEndpoint", "Exit proxy");
}

std::string AppLocalizations::socks5ChainHelpAccounts() const {
    return text("socks5ChainHelpAccounts",
                "For daily sign-ins, content management, comments and messages on overseas social accounts. "
                "Choose a fixed residential proxy if you need to keep the same exit IP.");
}

std::string AppLocalizations::socks5ChainHelpAccountsTitle() const {
    return text("socks5ChainHelpAccountsTitle", "Creator and account operations");
}

std::string AppLocalizations::socks5ChainHelpAi() const {
    return text("socks5ChainHelpAi",
                "Use a residential exit for AI chat, writing, coding and content creation. Check the "
                "service’s supported regions and account requirements first.");
}

std::string AppLocalizations::socks5ChainHelpAiTitle() const {
    return text("socks5ChainHelpAiTitle", "Overseas AI models and tools");
}

std::string AppLocalizations::socks5ChainHelpButton() const {
    return text("socks5ChainHelpButton", "Usage guide");
}

std::string AppLocalizations::socks5ChainHelpExit() const {
    return text("socks5ChainHelpExit",
                "Orbelle provides the first connection; your residential proxy provides the final exit. Its "
                "region, fixed or rotating IP and traffic allowance depend on your provider.");
}

// This opens the guide and states the condition that the rest depends on: the residential proxy is
// the user's own. socks5ChainSupplyHint says the same from the store's side.
std::string AppLocalizations::socks5ChainHelpIntro() const {
    return text("socks5ChainHelpIntro", "Access overseas services through your chosen residential IP. Proxy "
                                        "chaining connects a Orbelle node to your own residential proxy.");
}

std::string AppLocalizations::socks5ChainHelpLive() const {
    return text("socks5ChainHelpLive",
                "Connect a residential exit for live streaming. Test upload speed, latency and stability "
                "before going LIVE; TikTok’s eligibility requirements still apply.");
}

std::string AppLocalizations::socks5ChainHelpLiveTitle() const {
    return text("socks5ChainHelpLiveTitle", "TikTok LIVE");
}

// Four literals form one paragraph, with the joining spaces at the end of each line but the last.
// The closing sentence is a promise about behaviour, that a missing exit does not fall back to an
// ordinary node, so it must be revised if that behaviour changes.
std::string AppLocalizations::socks5ChainHelpNotice() const {
    return text("socks5ChainHelpNotice",
                "Results depend on provider quality, IP reputation and usage. A residential IP does not "
                "guarantee freedom from verification or account restrictions. Each platform controls access "
                "and LIVE eligibility. An unavailable exit never falls back to an ordinary node.");
}

std::string AppLocalizations::socks5ChainHelpNoticeTitle() const {
    return text("socks5ChainHelpNoticeTitle", "Before you connect");
}

// The user needs address, port and, where the provider asks for them, credentials. "Both or
// neither" for username and password is the same rule that socks5ChainInvalidAuth reports when it
// is broken.
std::string AppLocalizations::socks5ChainHelpPrepare() const {
    return text(
        "socks5ChainHelpPrepare",
        "Get the proxy address, port and authentication details from your provider. Confirm the region and "
        "whether the IP is fixed or rotating. Fill in both username and password, or leave both empty.");
}

std::string AppLocalizations::socks5ChainHelpPrepareTitle() const {
    return text("socks5ChainHelpPrepareTitle", "What do I need?");
}

std::string AppLocalizations::socks5ChainHelpResidential() const {
    return text("socks5ChainHelpResidential",
                "Residential IPs come from home broadband and similar networks, a different exit type from "
                "server datacenters. Connect a residential proxy when your work needs a particular exit "
                "type, region or fixed IP.");
}

std::string AppLocalizations::socks5ChainHelpResidentialTitle() const {
    return text("socks5ChainHelpResidentialTitle", "Why use a residential IP?");
}

std::string AppLocalizations::socks5ChainHelpReturn() const {
    return text("socks5ChainHelpReturn", "Back to settings");
}

// The arrows are not ASCII and show the path in the order in which traffic travels. A
// right-to-left translation has to look at their direction as well as the words.
std::string AppLocalizations::socks5ChainHelpRoute() const {
    return text("socks5ChainHelpRoute", "Your device → Orbelle node → Residential proxy → Overseas service");
}

std::string AppLocalizations::socks5ChainHelpScenarios() const {
    return text("socks5ChainHelpScenarios", "When is it useful?");
}

std::string AppLocalizations::socks5ChainHelpTikTok() const {
    return text("socks5ChainHelpTikTok",
                "Use a residential exit in your chosen region for daily browsing, video publishing and "
                "interactions, with a network environment you can keep using.");
}

std::string AppLocalizations::socks5ChainHelpTikTokTitle() const {
    return text("socks5ChainHelpTikTokTitle", "TikTok content publishing");
}

std::string AppLocalizations::socks5ChainHelpTitle() const {
    return text("socks5ChainHelpTitle", "What can a proxy chain do?");
}

// The proxy provider sees the connection coming from the node and not from the user's device. The
// address to authorise is therefore that of the first node, and choosing another node can change
// it.
std::string AppLocalizations::socks5ChainHelpWhitelist() const {
    return text("socks5ChainHelpWhitelist",
                "For IP whitelist authentication, authorize the public exit IP of the first Orbelle node.");
}

// The limit is counted in UTF-8 bytes, because SOCKS5 sends the length of each credential in a
// single byte, whose largest value is 255. A name of 100 Chinese characters takes 300 bytes and is
// too long, although it looks short enough.
std::string AppLocalizations::socks5ChainInvalidAuth() const {
    return text(
        "socks5ChainInvalidAuth",
        "Enter both username and password, or leave both empty. Each must fit within 255 UTF-8 bytes.");
}

// Address and port are entered separately, so just the host belongs in this field.
// "proxy.example.com" fits the description, whereas the same name with a scheme, ":1080" or a path
// does not.
std::string AppLocalizations::socks5ChainInvalidHost() const {
    return text("socks5ChainInvalidHost", "Enter a hostname or IP address without a protocol, port or path.");
}

// The saved settings exist but could not be read, so it is unknown whether the chain should be on.
// That is why the text asks for a retry before connecting and does not treat the chain as unset,
// as socks5ChainNotConfigured does.
std::string AppLocalizations::socks5ChainLoadFailed() const {
    return text("socks5ChainLoadFailed", "Could not read the saved proxy settings. Retry before connecting.");
}

// Access depends on the plan and is decided by the platform, so there is nothing to switch on
// locally. The text covers both a signed-out user and a plan without the feature.
std::string AppLocalizations::socks5ChainLocked() const {
    return text("socks5ChainLocked",
                "Sign in with a plan that includes proxy chaining. Access is controlled by the platform.");
}

std::string AppLocalizations::socks5ChainNotConfigured() const {
    return text("socks5ChainNotConfigured", "Add your residential proxy");
}

std::string AppLocalizations::socks5ChainProtocolHint() const {
    return text("socks5ChainProtocolHint", "Currently supports SOCKS5 and TCP traffic. Test compatibility "
                                           "before using live streaming or similar services.");
}

// Saving and applying are reported together, so after this message either step may be the one that
// failed. The connection should not be used until a retry has gone through.
std::string AppLocalizations::socks5ChainSaveFailed() const {
    return text("socks5ChainSaveFailed",
                "Could not save or apply the settings. Retry before using this connection.");
}

std::string AppLocalizations::socks5ChainSupplyHint() const {
    return text("socks5ChainSupplyHint", "Bring your own residential proxy for now. Residential IP purchases "
                                         "will be available on the platform in the future.");
}

std::string AppLocalizations::socks5ChainTitle() const {
    return text("socks5ChainTitle", "Proxy chain");
}

std::string AppLocalizations::stackTrace() const {
    return text("stackTrace", "Stack trace");
}

std::string AppLocalizations::start() const {
    return text("start", "Start");
}

std::string AppLocalizations::stop() const {
    return text("stop", "Stop");
}

// Activation is done on the platform, but account and routes are still being fetched.
// storePaymentSuccessHint is the later text, for the moment when the sync has finished as well.
std::string AppLocalizations::storeActivationComplete() const {
    return text("storeActivationComplete", "Plan activated. Syncing your account and routes.");
}

std::string AppLocalizations::storeActivationStep() const {
    return text("storeActivationStep", "Activate plan");
}

// The payment is certain and just the activation is open, so the important part is the warning
// against paying again. Keep it in each translation, even where space is short.
std::string AppLocalizations::storeActivationTimeout() const {
    return text("storeActivationTimeout", "Payment is confirmed, but activation is not confirmed yet. Check "
                                          "activation status; do not pay again.");
}

std::string AppLocalizations::storeAfterCredit() const {
    return text("storeAfterCredit", "Due after credit");
}

// This label is for an amount already taken from the balance, while storeBalanceDeduction is for
// one still being offered before the order is placed. After a cancelled order the first kind has
// to be returned.
std::string AppLocalizations::storeBalanceDeducted() const {
    return text("storeBalanceDeducted", "Balance already deducted");
}

std::string AppLocalizations::storeBalanceDeduction() const {
    return text("storeBalanceDeduction", "Balance deduction");
}

std::string AppLocalizations::storeBalancePayment() const {
    return text("storeBalancePayment", "Balance payment");
}

// p1 is the plan name and comes first: "Pro" gives "Pro benefits".
std::string AppLocalizations::storeBenefitsTitle(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("storeBenefitsTitle", args)) return std::move(*found);
    return cat({p1, " benefits"});
}

std::string AppLocalizations::storeBestValue() const {
    return text("storeBestValue", "Best value");
}

// The order is tied to one payment method, so offering another is not possible. The text leaves
// two ways out, waiting or cancelling, and the second applies to unpaid orders alone.
std::string AppLocalizations::storeBoundPaymentUnavailable() const {
    return text("storeBoundPaymentUnavailable",
                "The payment method bound to this order is unavailable. Retry later, or cancel this unpaid "
                "order and place a new one.");
}

std::string AppLocalizations::storeBuy() const {
    return text("storeBuy", "Buy");
}

std::string AppLocalizations::storeBuyNow() const {
    return text("storeBuyNow", "Buy now");
}

std::string AppLocalizations::storeCancelAction() const {
    return text("storeCancelAction", "Cancel order");
}

std::string AppLocalizations::storeCancelOrder() const {
    return text("storeCancelOrder", "Cancel this order?");
}

// The balance comes back after the cancellation has been confirmed. The advice to wait prevents a
// new order from being calculated with a balance that still lacks the returned amount.
std::string AppLocalizations::storeCancelRefund() const {
    return text(
        "storeCancelRefund",
        "Deducted balance will be returned after cancellation. Wait for confirmation before choosing again.");
}

std::string AppLocalizations::storeChange() const {
    return text("storeChange", "Change plan");
}

std::string AppLocalizations::storeChangeExpiry() const {
    return text("storeChangeExpiry", "Expiry after change");
}

std::string AppLocalizations::storeChannelPaid() const {
    return text("storeChannelPaid", "Paid through channel");
}

std::string AppLocalizations::storeChooseCycle() const {
    return text("storeChooseCycle", "Choose a billing period");
}

std::string AppLocalizations::storeConfirmChange() const {
    return text("storeConfirmChange", "Confirm plan change");
}

std::string AppLocalizations::storeConfirmOrder() const {
    return text("storeConfirmOrder", "Confirm order");
}

std::string AppLocalizations::storeConfirmPurchase() const {
    return text("storeConfirmPurchase", "Confirm purchase");
}

std::string AppLocalizations::storeConfirmRenewal() const {
    return text("storeConfirmRenewal", "Confirm renewal");
}

// The confirmed fee is the one fixed for the order, in contrast to storeHandlingFeeDetails, which
// explains how a fee is made up. p1 includes the currency sign, as in "¥2".
std::string AppLocalizations::storeConfirmedHandlingFee(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("storeConfirmedHandlingFee", args)) return std::move(*found);
    return cat({"Confirmed handling fee ", p1});
}

std::string AppLocalizations::storeCoupon() const {
    return text("storeCoupon", "Coupon");
}

std::string AppLocalizations::storeCouponApply() const {
    return text("storeCouponApply", "Validate and apply");
}

std::string AppLocalizations::storeCouponInput() const {
    return text("storeCouponInput", "Enter coupon code");
}

std::string AppLocalizations::storeCouponNone() const {
    return text("storeCouponNone", "No coupon");
}

// A code takes effect after it has been validated, and one order can carry one coupon. Entering a
// second code therefore replaces the first and does not add to it.
std::string AppLocalizations::storeCouponSingleHint() const {
    return text("storeCouponSingleHint", "Validated codes apply to this order. One coupon per order.");
}

std::string AppLocalizations::storeCreatedAt() const {
    return text("storeCreatedAt", "Ordered at");
}

std::string AppLocalizations::storeCredit() const {
    return text("storeCredit", "Previous plan credit");
}

std::string AppLocalizations::storeCreditRemainder() const {
    return text("storeCreditRemainder", "Remaining credit");
}

// Past tense, for an order whose plan is active. storeCreditRemainderHint makes the same statement
// about the future, so pick by the state of the order and not by the amount.
std::string AppLocalizations::storeCreditRemainderDone() const {
    return text("storeCreditRemainderDone", "Remaining credit was added to the balance after activation.");
}

std::string AppLocalizations::storeCreditRemainderHint() const {
    return text("storeCreditRemainderHint", "Remaining credit is added to your balance after activation.");
}

std::string AppLocalizations::storeDeviceUnit() const {
    return text("storeDeviceUnit", "devices");
}

std::string AppLocalizations::storeDevicesCaption() const {
    return text("storeDevicesCaption", "Available devices");
}

std::string AppLocalizations::storeDiscount() const {
    return text("storeDiscount", "Discount");
}

std::string AppLocalizations::storeExpectedExpiry() const {
    return text("storeExpectedExpiry", "Expected expiry");
}

std::string AppLocalizations::storeHandlingFee() const {
    return text("storeHandlingFee", "Handling fee");
}

// The brackets around p2 are in the text, so pass the explanation without them. "¥2" and "2%" give
// "Handling fee ¥2 (2%)".
std::string AppLocalizations::storeHandlingFeeDetails(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("storeHandlingFeeDetails", args)) return std::move(*found);
    return cat({"Handling fee ", p1, " (", p2, ")"});
}

std::string AppLocalizations::storeLongerCheaper() const {
    return text("storeLongerCheaper", "Longer periods, lower monthly cost");
}

// "About" covers the rounding that happens when a longer period is divided by its months. A price
// of ¥100 for 12 months is 8.33 a month, so "¥8.33" gives "About ¥8.33/month".
std::string AppLocalizations::storeMonthlyEquivalent(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("storeMonthlyEquivalent", args)) return std::move(*found);
    return cat({"About ", p1, "/month"});
}

std::string AppLocalizations::storeMostPopular() const {
    return text("storeMostPopular", "Most popular");
}

std::string AppLocalizations::storeNoExtraPayment() const {
    return text("storeNoExtraPayment", "No additional payment");
}

std::string AppLocalizations::storeNoHandlingFee() const {
    return text("storeNoHandlingFee", "No handling fee");
}

std::string AppLocalizations::storeNoPaymentMethods() const {
    return text("storeNoPaymentMethods", "No payment method is available right now.");
}

std::string AppLocalizations::storeNoPlans() const {
    return text("storeNoPlans", "No plans are available right now.");
}

std::string AppLocalizations::storeOrderConfirmed() const {
    return text("storeOrderConfirmed", "Order confirmed");
}

std::string AppLocalizations::storeOrderDetails() const {
    return text("storeOrderDetails", "Order details");
}

std::string AppLocalizations::storeOrderNumber() const {
    return text("storeOrderNumber", "Order number");
}

std::string AppLocalizations::storeOrderSummary() const {
    return text("storeOrderSummary", "Your plan");
}

std::string AppLocalizations::storeOrders() const {
    return text("storeOrders", "Orders");
}

std::string AppLocalizations::storeOriginalExpiry() const {
    return text("storeOriginalExpiry", "Previous expiry");
}

std::string AppLocalizations::storeOriginalPrice() const {
    return text("storeOriginalPrice", "Plan price");
}

std::string AppLocalizations::storePaidAt() const {
    return text("storePaidAt", "Paid at");
}

std::string AppLocalizations::storePayMonthly() const {
    return text("storePayMonthly", "Pay monthly");
}

std::string AppLocalizations::storePaymentActivationCheck() const {
    return text("storePaymentActivationCheck", "Check activation status");
}

std::string AppLocalizations::storePaymentCancelled() const {
    return text("storePaymentCancelled", "The order was cancelled.");
}

std::string AppLocalizations::storePaymentCancelledTitle() const {
    return text("storePaymentCancelledTitle", "Order cancelled");
}

std::string AppLocalizations::storePaymentConfirmedTitle() const {
    return text("storePaymentConfirmedTitle", "Payment received");
}

std::string AppLocalizations::storePaymentContinueExisting() const {
    return text("storePaymentContinueExisting", "Continue payment");
}

// The argument is the number of devices the plan allows: 5 gives "Supports 5 devices". A plan
// without a limit has no such number and needs a different text.
std::string AppLocalizations::storePaymentDevices(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("storePaymentDevices", args)) return std::move(*found);
    return cat({"Supports ", num(p1), " devices"});
}

// The order was turned into a credit and so did not create a plan of its own. The user is sent to
// the account for the current plan, since this order no longer shows it.
std::string AppLocalizations::storePaymentDiscounted() const {
    return text("storePaymentDiscounted",
                "This order was applied as a credit. Check your current plan in your account.");
}

// The time for paying has run out, so the order cannot be taken up again and a new one is needed.
// storePaymentPollingPaused looks similar on screen but says explicitly that the order has not
// expired.
std::string AppLocalizations::storePaymentExpired() const {
    return text("storePaymentExpired", "Payment window expired. Please place a new order.");
}

std::string AppLocalizations::storePaymentInvalid() const {
    return text("storePaymentInvalid", "Invalid payment information. Retry or check this order.");
}

std::string AppLocalizations::storePaymentMethod() const {
    return text("storePaymentMethod", "Payment method");
}

// The method is fixed once the order exists. The second sentence gives the way round that, and it
// holds for unpaid orders alone, so the text should not appear on a paid one.
std::string AppLocalizations::storePaymentMethodLocked() const {
    return text("storePaymentMethodLocked",
                "This order is bound to a payment method and cannot be switched. To use another method, "
                "cancel the unpaid order and place a new one.");
}

std::string AppLocalizations::storePaymentOpen() const {
    return text("storePaymentOpen", "Open the payment page");
}

std::string AppLocalizations::storePaymentOrderAmount() const {
    return text("storePaymentOrderAmount", "Order amount");
}

std::string AppLocalizations::storePaymentPaidAmount() const {
    return text("storePaymentPaidAmount", "Amount paid");
}

std::string AppLocalizations::storePaymentPendingHint() const {
    return text("storePaymentPendingHint",
                "Complete payment on the payment page, then return to refresh its status.");
}

// What has stopped is the app's own checking, not the order. The text says so because a screen
// that no longer updates is easily read as an expired order, which could lead to a second payment.
std::string AppLocalizations::storePaymentPollingPaused() const {
    return text("storePaymentPollingPaused",
                "Automatic checks are paused. You can reopen the payment page or check the order status; "
                "this does not mean the order has expired.");
}

// The money has arrived and activation is under way. Like storeActivationTimeout and
// storePaymentSyncFailed it contains "do not pay again", the part that must not be lost in a
// shorter translation.
std::string AppLocalizations::storePaymentProcessing() const {
    return text("storePaymentProcessing", "Payment confirmed. Activating your plan; do not pay again.");
}

std::string AppLocalizations::storePaymentQrTip() const {
    return text("storePaymentQrTip", "Scan the QR code with your phone to pay.");
}

// p1 is the plan name: "Pro" gives "Pro is activated. You can connect now." The second sentence
// promises a working connection, so it belongs after the sync and not straight after the payment.
std::string AppLocalizations::storePaymentReadyNotice(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("storePaymentReadyNotice", args)) return std::move(*found);
    return cat({p1, " is activated. You can connect now."});
}

std::string AppLocalizations::storePaymentRefresh() const {
    return text("storePaymentRefresh", "Check payment result");
}

// The value is the time left as the caller formats it, and it has to be renewed for a running
// countdown: "14:59" gives "Payment time remaining 14:59".
std::string AppLocalizations::storePaymentRemaining(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("storePaymentRemaining", args)) return std::move(*found);
    return cat({"Payment time remaining ", p1});
}

// The storePaymentStatus texts are short labels for lists of orders. Two of them concern paid
// orders that are not ready yet: "Activating" while the platform works and "Sync pending" while
// the app still has to fetch the plan.
std::string AppLocalizations::storePaymentStatusCompleted() const {
    return text("storePaymentStatusCompleted", "Completed");
}

std::string AppLocalizations::storePaymentStatusConfirm() const {
    return text("storePaymentStatusConfirm", "To confirm");
}

std::string AppLocalizations::storePaymentStatusCredited() const {
    return text("storePaymentStatusCredited", "Credited");
}

std::string AppLocalizations::storePaymentStatusPending() const {
    return text("storePaymentStatusPending", "Unpaid");
}

std::string AppLocalizations::storePaymentStatusProcessing() const {
    return text("storePaymentStatusProcessing", "Activating");
}

std::string AppLocalizations::storePaymentStatusSync() const {
    return text("storePaymentStatusSync", "Sync pending");
}

std::string AppLocalizations::storePaymentStep() const {
    return text("storePaymentStep", "Payment");
}

std::string AppLocalizations::storePaymentSuccessHint() const {
    return text("storePaymentSuccessHint", "Payment completed. Your plan and routes are synced.");
}

std::string AppLocalizations::storePaymentSuccessTitle() const {
    return text("storePaymentSuccessTitle", "Plan activated");
}

// The payment and the plan are in order on the platform; just the copy in the app is out of date.
// The remedy is to refresh the account through storePaymentSyncRetry, not to start another order.
std::string AppLocalizations::storePaymentSyncFailed() const {
    return text("storePaymentSyncFailed",
                "Payment confirmed, but plan sync failed. Refresh your account; do not pay again.");
}

std::string AppLocalizations::storePaymentSyncRetry() const {
    return text("storePaymentSyncRetry", "Retry plan sync");
}

// No confirmation has arrived so far, which does not mean that the payment failed. The text
// therefore avoids asking for another payment and suggests checking again.
std::string AppLocalizations::storePaymentTimeout() const {
    return text("storePaymentTimeout", "Payment is not confirmed yet. Check again in a moment.");
}

std::string AppLocalizations::storePaymentValidity() const {
    return text("storePaymentValidity", "Plan validity");
}

std::string AppLocalizations::storePaymentWaitingNotice() const {
    return text("storePaymentWaitingNotice",
                "After payment, your plan activates and syncs automatically to this account.");
}

// The storePeriod texts are capitalised labels for choosing a billing period. In the middle of a
// sentence use the invitePeriod texts, which are written in lowercase.
std::string AppLocalizations::storePeriodHalfYear() const {
    return text("storePeriodHalfYear", "Half-yearly");
}

std::string AppLocalizations::storePeriodMonth() const {
    return text("storePeriodMonth", "Monthly");
}

// p1 is the label of the period and p2 its length in months, so the two have to describe the same
// period. "Quarterly" and 3 give "Quarterly · 3 months".
std::string AppLocalizations::storePeriodMonths(std::string p1, std::int64_t p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("storePeriodMonths", args)) return std::move(*found);
    // The plural test uses p2, the number, because p1 is text here. Both results of the choice are
    // strings, so either one fits into the list for cat.
    return cat({p1, " · ", (englishPluralIsOne(p2) ? std::string("1 month") : cat({num(p2), " months"}))});
}

std::string AppLocalizations::storePeriodOnetime() const {
    return text("storePeriodOnetime", "One-time");
}

std::string AppLocalizations::storePeriodQuarter() const {
    return text("storePeriodQuarter", "Quarterly");
}

// A traffic reset is listed among the periods although it has no length. Don't pass it to
// storePeriodMonths, which expects a number of months to go with the label.
std::string AppLocalizations::storePeriodResetTraffic() const {
    return text("storePeriodResetTraffic", "Traffic reset");
}

std::string AppLocalizations::storePeriodThreeYear() const {
    return text("storePeriodThreeYear", "Three years");
}

std::string AppLocalizations::storePeriodTwoYear() const {
    return text("storePeriodTwoYear", "Two years");
}

std::string AppLocalizations::storePeriodYear() const {
    return text("storePeriodYear", "Yearly");
}

std::string AppLocalizations::storePlanTotal() const {
    return text("storePlanTotal", "Plan total");
}

// Two facts that matter before the button is pressed: nothing is charged yet, and the balance will
// be used without asking. The second explains an amount due that is lower than the price.
std::string AppLocalizations::storePreviewHint() const {
    return text("storePreviewHint", "No charge before confirmation. Balance is applied automatically.");
}

// The amounts displayed before no longer apply, so the order must not go through on the earlier
// confirmation. The new figures have to be visible when this text appears.
std::string AppLocalizations::storeQuoteChanged() const {
    return text("storeQuoteChanged", "The amount or deductions changed. Review and confirm again.");
}

std::string AppLocalizations::storeRenewalExpiry() const {
    return text("storeRenewalExpiry", "Expiry after renewal");
}

// p1 is the plan of the unpaid order that will be cancelled and p2 the one now selected. Both are
// strings, so swapping them would announce the cancellation of the wrong order.
std::string AppLocalizations::storeReplaceOrderConfirm(std::string p1, std::string p2) const {
    const MessageArg args[] = {p1, p2};
    if (auto found = lookupMessage("storeReplaceOrderConfirm", args)) return std::move(*found);
    // The curly quotation marks are in the literals, so the names are passed without any. "Basic"
    // and "Pro" give "Cancel the unpaid order for “Basic”, then review the price and discounts for
    // “Pro”."
    return cat(
        {"Cancel the unpaid order for “", p1, "”, then review the price and discounts for “", p2, "”."});
}

std::string AppLocalizations::storeReplaceUnpaidOrder() const {
    return text("storeReplaceUnpaidOrder", "Cancel the unpaid order and keep this selection");
}

std::string AppLocalizations::storeRestricted() const {
    return text(
        "storeRestricted",
        "This option is unavailable for your current plan. Choose another option or contact support.");
}

std::string AppLocalizations::storeSameBenefits() const {
    return text("storeSameBenefits", "Same benefits for every billing period");
}

std::string AppLocalizations::storeSavedAmounts() const {
    return text("storeSavedAmounts", "Amounts at order time");
}

std::string AppLocalizations::storeSelectPeriod() const {
    return text("storeSelectPeriod", "Billing period");
}

std::string AppLocalizations::storeSpeedCaption() const {
    return text("storeSpeedCaption", "Connection speed");
}

std::string AppLocalizations::storeStillPay() const {
    return text("storeStillPay", "Still to pay");
}

// The number is the length of the period covered by one payment, not a number of payments: 12
// gives "Pay once for 12 months".
std::string AppLocalizations::storeSubscriptionMonths(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("storeSubscriptionMonths", args)) return std::move(*found);
    // Just the last part of the sentence depends on the number, so "Pay once for " stays outside
    // the choice. The singular branch gives "Pay once for 1 month".
    return cat(
        {"Pay once for ", (englishPluralIsOne(p1) ? std::string("1 month") : cat({num(p1), " months"}))});
}

// The reset texts differ in what starts the cycle. This one and the two for the first day follow
// the calendar, while storeTrafficMonthly and storeTrafficYearly name just the interval and no
// date.
std::string AppLocalizations::storeTrafficDaily() const {
    return text("storeTrafficDaily", "Resets daily at midnight");
}

std::string AppLocalizations::storeTrafficFirstDayMonth() const {
    return text("storeTrafficFirstDayMonth", "Resets on the 1st of each month");
}

std::string AppLocalizations::storeTrafficFirstDayYear() const {
    return text("storeTrafficFirstDayYear", "Resets on January 1");
}

std::string AppLocalizations::storeTrafficMonthly() const {
    return text("storeTrafficMonthly", "Data resets monthly");
}

std::string AppLocalizations::storeTrafficNever() const {
    return text("storeTrafficNever", "Data does not reset");
}

std::string AppLocalizations::storeTrafficQuota() const {
    return text("storeTrafficQuota", "Data allowance");
}

std::string AppLocalizations::storeTrafficYearly() const {
    return text("storeTrafficYearly", "Data resets yearly");
}

// An open order blocks a new choice, so the text offers both ways of closing it.
// storeReplaceUnpaidOrder is the shorter way that cancels and keeps the new selection.
std::string AppLocalizations::storeUnfinishedOrder() const {
    return text("storeUnfinishedOrder", "Continue or cancel your unfinished order before choosing again.");
}

std::string AppLocalizations::storeUnlimitedSpeed() const {
    return text("storeUnlimitedSpeed", "Unlimited");
}

std::string AppLocalizations::storeViewExistingOrder() const {
    return text("storeViewExistingOrder", "View the existing order");
}

// The ellipsis marks a state that can pass, as in connecting. It is about the connection and not
// about the account; for that there is platformAccountSuspended.
std::string AppLocalizations::suspended() const {
    return text("suspended", "Suspended…");
}

std::string AppLocalizations::systemProxy() const {
    return text("systemProxy", "System proxy");
}

std::string AppLocalizations::theme() const {
    return text("theme", "Theme");
}

std::string AppLocalizations::timeout() const {
    return text("timeout", "Timeout");
}

std::string AppLocalizations::tip() const {
    return text("tip", "Tip");
}

std::string AppLocalizations::tools() const {
    return text("tools", "Tools");
}

std::string AppLocalizations::torch() const {
    return text("torch", "Flashlight");
}

// The total is passed with its unit, since the text adds none: "3.2 GB" gives "Total 3.2 GB".
std::string AppLocalizations::trafficTotal(std::string p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("trafficTotal", args)) return std::move(*found);
    return cat({"Total ", p1});
}

std::string AppLocalizations::tun() const {
    return text("tun", "TUN mode");
}

// The text reports two things, the refused permission and that the mode was switched off. The
// switch in the settings should therefore already be off when it is displayed.
std::string AppLocalizations::tunAuthorizationFailed() const {
    return text("tunAuthorizationFailed", "TUN mode could not be authorized, so it was turned off.");
}

// This explains why the mode exists beside the system proxy: it also catches apps that ignore the
// proxy setting. The permission may be asked for on first use, so the prompt does not come as a
// surprise.
std::string AppLocalizations::tunDesc() const {
    return text("tunDesc",
                "Use a virtual network adapter to route device traffic. Apps that ignore the system proxy "
                "can also use it. Administrator permission may be required the first time.");
}

std::string AppLocalizations::unknown() const {
    return text("unknown", "Unknown");
}

std::string AppLocalizations::unknownNetworkError() const {
    return text("unknownNetworkError", "Unknown network error");
}

std::string AppLocalizations::update() const {
    return text("update", "Update");
}

std::string AppLocalizations::updateDownloadFailed() const {
    return text("updateDownloadFailed", "The update could not be downloaded.");
}

// The progress is shown on the dashboard, so this notice can disappear without losing anything.
// The place is named in the text and has to match the title from dashboard.
std::string AppLocalizations::updateDownloadStarted() const {
    return text("updateDownloadStarted", "Downloading the update. Follow its progress on the dashboard.");
}

std::string AppLocalizations::updateFailed() const {
    return text("updateFailed", "Update failed");
}

// The download arrived but did not pass its check, which is not the same as updateDownloadFailed.
// Installing must not be offered here, and updateReadyTip stays reserved for a download that is
// ready.
std::string AppLocalizations::updateNotVerified() const {
    return text("updateNotVerified", "The downloaded update could not be verified.");
}

std::string AppLocalizations::updateReadyTip() const {
    return text("updateReadyTip", "The update has downloaded. Tap to install it.");
}

std::string AppLocalizations::upload() const {
    return text("upload", "Upload");
}

std::string AppLocalizations::usedTraffic() const {
    return text("usedTraffic", "Used traffic");
}

std::string AppLocalizations::username() const {
    return text("username", "Username");
}

// Years use "y" directly after the number: 2 gives "2y ago". It is the largest of the short units,
// after "mo" for months, so nothing above it needs handling.
std::string AppLocalizations::yearsAgoShort(std::int64_t p1) const {
    const MessageArg args[] = {p1};
    if (auto found = lookupMessage("yearsAgoShort", args)) return std::move(*found);
    return cat({num(p1), "y ago"});
}

// The key joins language and region without a separator, so it is not the usual tag "zh-CN". Code
// that builds a key from a language tag has to drop the hyphen first.
std::string AppLocalizations::zhCN() const {
    return text("zhCN", "Simplified Chinese");
}

} // namespace orbelle
