/*
 * Derives what the Connect screen draws from the connection, account, profile and group state.
 * Each provider copies what it watches into a plain input struct, and functions that know no
 * container pick the result, mostly as ordered tests in which the first match wins. For the
 * screen's model, `connectionFlags` runs first, and the mascot's state, expression and label are
 * then chosen from its flags, with the account tested ahead of them. The geometry functions at the
 * end touch no provider: they take sizes and height callbacks and return numbers and rectangles.
 */
#include "app/pages/simple_connection_model.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/enum_labels.h"
#include "app/l10n/error_messages.h"
#include "app/models/group_building.h"
#include "app/models/line_names.h"
#include "app/models/profile.h"
#include "app/providers/actions/simple_connection_action.h"
#include "app/providers/app.h"
#include "app/providers/config.h"
#include "app/providers/platform_lines.h"
#include "app/providers/state/profile_state.h"
#include "app/providers/state/proxies_state.h"
#include "app/providers/state/system_state.h"
#include "app/widgets/simple_view.h"

#include <algorithm>
#include <array>

namespace orbelle {

// The flags are not exclusive. A failed action over a core that is still connected, with an active
// account, sets both `failed` and `connected`, so the functions below test `failed` first.
// `connecting` rules out the other two but may stand beside `suspended`.
ConnectionFlags connectionFlags(const ConnectionInputs& in) {
    ConnectionFlags f;
    f.suspended = in.running && in.rawSuspended;
    f.connecting = in.actionLoading || in.core == CoreStatus::connecting;
    f.connected =
        in.running && in.accountActive && !f.suspended && in.core == CoreStatus::connected && !f.connecting;
    // A disconnected core is a failure only while the app counts as running; when stopped it is
    // the normal idle state.
    f.failed = !f.connecting && (in.actionFailed || (in.running && in.core == CoreStatus::disconnected));
    return f;
}

// An inactive account hides every flag. There is no state for a suspended connection: it leaves
// `connected` unset and, unless connecting or failed, ends as disconnected.
WrenlyMascotState connectionMascotState(const ConnectionFlags& f, bool accountActive) {
    if (!accountActive) return WrenlyMascotState::disconnected;
    if (f.connecting) return WrenlyMascotState::connecting;
    if (f.failed) return WrenlyMascotState::failed;
    if (f.connected) return WrenlyMascotState::connected;
    return WrenlyMascotState::disconnected;
}

// Takes the same order as the mascot's state, but an inactive account brings its own expression,
// and an idle active one shows its plan.
WrenlyMascotExpression connectionMascotExpression(const ConnectionFlags& f,
                                                  const SimpleAccountPresentation& account) {
    if (!account.active()) return account.mascotExpression();
    if (f.connecting) return WrenlyMascotExpression::connecting;
    if (f.failed) return WrenlyMascotExpression::failed;
    if (f.connected) return WrenlyMascotExpression::connected;
    // Without this test a suspended connection would fall through to the idle free or paid
    // expression.
    if (f.suspended) return WrenlyMascotExpression::disconnected;
    return account.status() == SimpleAccountStatus::free ? WrenlyMascotExpression::free
                                                         : WrenlyMascotExpression::paid;
}

// Suspended and connected cannot both be set, so their order is free; connecting and failed must
// stay ahead of both. Example: running, suspended and with a failed action reads as failed, not as
// suspended.
std::string connectionStatusLabel(const ConnectionFlags& f, const SimpleAccountPresentation& account,
                                  Mode mode, const AppLocalizations& l10n) {
    if (!account.active()) return account.connectionLabel(l10n);
    if (f.connecting) return l10n.connecting();
    if (f.failed) return l10n.simpleConnectionFailed();
    if (f.suspended) return l10n.suspended();
    if (f.connected) return mode == Mode::direct ? l10n.simpleDirectRunning() : l10n.connected();
    return l10n.disconnected();
}

const Provider<SimpleConnectionModel> simpleConnectionModelProvider{
    "simpleConnectionModelProvider", Lifetime::autoDispose, [](Ref& ref) {
        ref.watch(loadedLocaleProvider); // the texts follow the language
        const SimpleAccountPresentation account = watchSimpleAccount(ref);
        ConnectionInputs in;
        in.running = ref.watch(isStartProvider);
        // The suspend flag is read only while running, so when stopped it causes no rebuild
        // through this watch.
        in.rawSuspended = in.running && ref.watch(suspendProvider);
        in.core = ref.watch(coreStatusProvider);
        const SimpleConnectionState action = ref.watch(simpleConnectionActionProvider);
        in.actionLoading = action.isLoading();
        in.actionFailed = action.hasError();
        in.accountActive = account.active();
        // Selecting the mode alone keeps other changes to the configuration from rebuilding the
        // model.
        const Mode mode = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::mode));
        const AppLocalizations& l10n = currentAppLocalizations();

        SimpleConnectionModel model;
        model.flags = connectionFlags(in);
        model.accountActive = in.accountActive;
        model.mascotState = connectionMascotState(model.flags, in.accountActive);
        model.expression = connectionMascotExpression(model.flags, account);
        model.statusLabel = connectionStatusLabel(model.flags, account, mode, l10n);
        // Only the action carries an error to word. A core that drops while running sets `failed`
        // with no text, so the label alone reports it.
        if (!model.flags.connecting && action.hasError())
            model.errorText = userFacingErrorMessage(action.errorValue(), l10n);
        return model;
    }};

// The order of the cases is the rule: a running connection, then account work that blocks
// connecting, then connecting itself, and last what is missing. Every busy decision has the press
// `none`, which the page relies on when it ignores the busy flag.
ConnectionControlDecision decideConnectionControl(const ConnectionControlInputs& in,
                                                  const AppLocalizations& l10n) {
    const bool busy = in.actionLoading || in.core == CoreStatus::connecting;
    // Decided before anything about the account, so a connection can be ended even when the
    // account could no longer start one.
    if (in.running)
        return {busy ? l10n.connecting() : l10n.simpleDisconnect(), busy,
                busy ? ConnectionPress::none : ConnectionPress::toggle};
    // Account work blocks the action only if connecting is not possible yet; restoring blocks it
    // in any case. Without a step to name, the label is the general loading text.
    if (in.restoring || (in.accountBusy && !in.canConnect))
        return {in.step ? label(*in.step) : l10n.loading(), true, ConnectionPress::none};
    // Having no groups at all does not prevent connecting; having groups but no current one does.
    // Example: `groupsEmpty` true and `hasCurrentGroup` false offers the toggle, while both false
    // goes on to the cases below.
    if (in.canConnect && !(!in.groupsEmpty && !in.hasCurrentGroup))
        return {busy ? l10n.connecting() : l10n.simpleConnect(), busy,
                busy ? ConnectionPress::none : ConnectionPress::toggle};
    if (!in.signedIn) return {l10n.platformSignInToConnect(), false, ConnectionPress::signIn};
    // Reached signed in but unable to connect. With no subscription known, or an active one,
    // refreshing may help; only a known inactive subscription leads to the store.
    const bool retryable = !in.hasSubscription || in.subscriptionActive;
    if (retryable) return {l10n.retry(), false, ConnectionPress::refresh};
    return {in.accountActionLabel, false, ConnectionPress::store};
}

const Provider<ConnectionControlDecision> simpleConnectionControlProvider{
    "simpleConnectionControlProvider", Lifetime::autoDispose, [](Ref& ref) {
        ref.watch(loadedLocaleProvider);
        ConnectionControlInputs in;
        in.running = ref.watch(isStartProvider);
        in.actionLoading = ref.watch(simpleConnectionActionProvider).isLoading();
        in.core = ref.watch(coreStatusProvider);
        const AppLocalizations& l10n = currentAppLocalizations();
        // While running, `decideConnectionControl` returns before it reads any field filled here,
        // so the defaults do no harm and account, profile and group changes need no watch.
        if (!in.running) {
            const SimpleAccountPresentation account = watchSimpleAccount(ref);
            const PlatformAccountState& state = account.state();
            // What may-connect reads besides the account: the current profile and its URL.
            ref.watch(currentProfileIdProvider);
            ref.watch(select(currentProfileProvider, [](const std::optional<Profile>& p) {
                return p ? std::optional<std::string>(p->url) : std::nullopt;
            }));
            in.restoring = state.restoring;
            in.accountBusy = state.busy;
            // The answer comes from a method call and not from a watched value, so it is asked
            // again only when one of the watches around it changes.
            in.canConnect = ref.notifier(platformAccountProvider).canConnect();
            in.groupsEmpty = ref.watch(select(groupsProvider, [](const GroupList& g) { return g.empty(); }));
            in.hasCurrentGroup = ref.watch(simpleCurrentGroupProvider).has_value();
            in.step = state.step;
            in.signedIn = account.signedIn();
            in.hasSubscription = state.subscription.has_value();
            in.subscriptionActive = state.subscription && state.subscription->active();
            in.accountActionLabel = account.actionLabel(l10n);
        }
        return decideConnectionControl(in, l10n);
    }};

// Tests from the strongest reason down: a foreign profile has no line here, and direct mode uses
// none, whatever is selected.
std::string currentLineName(const CurrentLineInputs& in, const AppLocalizations& l10n) {
    if (!in.onPlatformProfile) return l10n.simpleNoAvailableLine();
    if (in.mode == Mode::direct) return l10n.simpleDirect();
    if (in.selectedName) return *in.selectedName;
    // The stored selection stands in only while there is no current group. With a group but no
    // selection, the text falls through to the last case.
    if (!in.hasGroup && in.fallbackName && !isBuiltInPolicyName(*in.fallbackName)) return *in.fallbackName;
    // Groups without a current one mean no line can be used; no groups at all means the lines
    // appear after connecting.
    if (!in.groupsEmpty && !in.hasGroup) return l10n.simpleNoAvailableLine();
    return l10n.simpleLinesAfterConnect();
}

// Starts from the plain name and the mode, or the account's summary on a foreign profile, then
// replaces the title and adds details when a line is selected. Route, country and rate stay empty
// in direct mode.
CurrentLineModel currentLineModel(const CurrentLineInputs& in, const AppLocalizations& l10n) {
    CurrentLineModel model;
    model.title = currentLineName(in, l10n);
    model.direct = in.mode == Mode::direct;
    model.subtitle = in.onPlatformProfile ? simpleLabel(in.mode) : in.accountSummary;
    // A selected line reads as its row in the Locations list does: its label, route, flag and rate.
    if (in.onPlatformProfile && !model.direct && in.selectedName) {
        const std::string& name = *in.selectedName;
        // Null when the catalogue has no line of this name; the helpers below are then left with
        // the name alone, and the rate with nothing.
        const PlatformLine* line = in.line ? &*in.line : nullptr;
        model.title = simpleLineLabel(name, line);
        const SimpleLineRoute route = simpleLineRoute(name, line);
        model.route = route.label;
        model.relay = route.relay;
        model.countryCode = simpleLineCountryOf(name, line);
        model.rate = simpleLineRate(line);
    }
    return model;
}

const Provider<CurrentLineModel> currentLineProvider{
    "currentLineProvider", Lifetime::autoDispose, [](Ref& ref) {
        ref.watch(loadedLocaleProvider);
        CurrentLineInputs in;
        in.mode = ref.watch(select(patchClashConfigProvider, &PatchClashConfig::mode));
        const std::optional<std::string> groupName =
            ref.watch(select(simpleCurrentGroupProvider, [](const std::optional<Group>& g) {
                return g ? std::optional<std::string>(g->name) : std::nullopt;
            }));
        in.hasGroup = groupName.has_value();
        // The selection is looked up by group name, so without a group there is nothing to watch
        // and `selectedName` stays empty.
        if (groupName) in.selectedName = ref.watch(selectedProxyNameProvider(*groupName));
        in.groupsEmpty = ref.watch(select(groupsProvider, [](const GroupList& g) { return g.empty(); }));
        // The equality lets the selection below compare old and new facts, so that a profile
        // change touching neither the id nor the fallback is ignored.
        struct ProfileFacts {
            std::optional<std::int64_t> id;
            std::optional<std::string> fallback;
            bool operator==(const ProfileFacts&) const = default;
        };
        const ProfileFacts profile =
            ref.watch(select(currentProfileProvider, [](const std::optional<Profile>& p) {
                ProfileFacts facts;
                if (!p) return facts;
                facts.id = p->id;
                // The selection stored for the profile's current group comes first, else the map's
                // first entry. Example: current group "A" with only "B" → "x" stored gives "x"; an
                // empty map gives no fallback.
                if (p->currentGroupName) {
                    auto it = p->selectedMap.find(*p->currentGroupName);
                    if (it != p->selectedMap.end()) facts.fallback = it->second;
                }
                if (!facts.fallback && !p->selectedMap.empty())
                    facts.fallback = p->selectedMap.begin()->second;
                return facts;
            }));
        in.fallbackName = profile.fallback;
        const SimpleAccountPresentation account = watchSimpleAccount(ref);
        // The test on `profile.id` keeps an absent profile from ever counting as the platform's,
        // whatever id the account holds.
        in.onPlatformProfile = account.active() && profile.id && profile.id == account.state().profileId;
        const AppLocalizations& l10n = currentAppLocalizations();
        if (!in.onPlatformProfile) in.accountSummary = account.summary(l10n);
        if (in.selectedName) {
            // Copied so that the selector owns its name and does not refer to `in`, which ends
            // with this run.
            const std::string name = *in.selectedName;
            in.line =
                ref.watch(select(platformLinesProvider, [name](const std::optional<PlatformLineCatalog>& c) {
                    const PlatformLine* line = c ? c->lineNamed(name) : nullptr;
                    // Returns a copy, so the inputs hold no pointer into the catalogue.
                    return line ? std::optional<PlatformLine>(*line) : std::nullopt;
                }));
        }
        return currentLineModel(in, l10n);
    }};

TrafficShow speedValue(double bytes) {
    return traffic(bytes);
}

// The paddings come first because the later sizes are what they leave. Example: a wide frame of
// 1000 × 700 with a bar inset of 56 and no bottom inset has paddings 32, 74 and 24, a layout width
// of 936 and a minimum height of 602. A narrow page has minimum height 0 and is only as high as
// its blocks.
ConnectionBodyGeometry connectionBodyGeometry(QSizeF frame, double textScale, double appBarInset,
                                              double bottomInset) {
    ConnectionBodyGeometry g;
    g.wide = isSimplePageWide(frame.width(), textScale);
    g.horizontalPadding = g.wide ? 32 : 16;
    g.topPadding = appBarInset + (g.wide ? 18 : 6);
    g.bottomPadding = bottomInset + 24;
    g.layoutWidth = std::max(0.0, frame.width() - 2 * g.horizontalPadding);
    g.minHeight = g.wide ? std::max(0.0, frame.height() - g.topPadding - g.bottomPadding) : 0;
    g.stageMinHeight = g.wide ? 280 : 222;
    // The mascot shrinks only in a tight frame. Narrow at 360, 0.8 × 328 is 262.4, so 171 holds;
    // at 220, 0.8 × 188 gives 150.4.
    g.mascotSize =
        std::max(0.0, std::min(g.wide ? 240.0 : 171.0, 0.8 * (frame.width() - 2 * g.horizontalPadding)));
    return g;
}

// Heights are asked at the width each block will really get, so the widths must be settled first.
// The gaps are fixed: a block of height 0 still keeps its own.
ConnectionLayoutResult layoutConnection(double w, double minHeight, bool horizontal,
                                        const HeightForWidth& membership, const HeightForWidth& stage,
                                        const HeightForWidth& content) {
    ConnectionLayoutResult r;
    if (horizontal) {
        const double left = (w - 24) * 100 / 173;
        const double right = (w - 24) - left;
        const double m = membership(w);
        const double s = stage(left);
        const double c = content(right);
        const double top = m + 24;
        const double rowHeight = std::max(s, c);
        r.height = std::max(minHeight, top + rowHeight);
        // Example: width 370 splits into 200 and 146. With membership 80, stage 280, content 200
        // and a minimum of 500, `top` is 104 and the row starts at 104 + (500 − 104 − 280) / 2 =
        // 162. The lower content is centred in the row, at 202.
        const double rowStart = top + (r.height - top - rowHeight) / 2;
        r.membership = QRectF(0, 0, w, m);
        r.stage = QRectF(0, rowStart + (rowHeight - s) / 2, left, s);
        r.content = QRectF(left + 24, rowStart + (rowHeight - c) / 2, right, c);
        return r;
    }
    const double c = content(w);
    const double m = membership(w);
    // Example: a minimum of 600 with membership 100 and content 200 leaves 272 for the stage,
    // which then outgrows its own 222 and brings the total to exactly 600. With a minimum of 0 the
    // stage keeps its own height.
    const double stageMin = std::max(0.0, minHeight - c - (m + 14) - 14);
    const double s = std::max(stage(w), stageMin);
    r.height = m + 14 + s + 14 + c;
    r.membership = QRectF(0, 0, w, m);
    r.stage = QRectF(0, m + 14, w, s);
    r.content = QRectF(0, m + 14 + s + 14, w, c);
    return r;
}

} // namespace orbelle
