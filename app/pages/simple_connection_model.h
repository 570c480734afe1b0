// What the Connect screen shows, derived from the state container on every change: the flags of the
// connection, the mascot's state, expression and status label, the one action of the screen (label,
// busy, what a press does), the current line and the geometry of the page. The rules are pure
// functions; the providers only gather their inputs, each watching no more than it needs.
#pragma once

#include "app/enum/enum.h"
#include "app/models/platform_line.h"
#include "app/models/traffic_show.h"
#include "app/providers/provider.h"
#include "app/widgets/simple_account_presentation.h"
#include "app/widgets/wrenly_mascot.h"

#include <QRectF>

#include <functional>
#include <optional>
#include <string>

namespace orbelle {

class AppLocalizations;
enum class CoreStatus;

struct ConnectionFlags {
    bool suspended = false;
    bool connecting = false;
    bool connected = false;
    bool failed = false;
    bool operator==(const ConnectionFlags&) const = default;
};

struct ConnectionInputs {
    bool running = false;
    bool rawSuspended = false;
    bool actionLoading = false;
    bool actionFailed = false;
    CoreStatus core{};
    bool accountActive = false;
};
ConnectionFlags connectionFlags(const ConnectionInputs& in);
WrenlyMascotState connectionMascotState(const ConnectionFlags& flags, bool accountActive);
WrenlyMascotExpression connectionMascotExpression(const ConnectionFlags& flags,
                                                  const SimpleAccountPresentation& account);
std::string connectionStatusLabel(const ConnectionFlags& flags, const SimpleAccountPresentation& account,
                                  Mode mode, const AppLocalizations& l10n);

struct SimpleConnectionModel {
    ConnectionFlags flags;
    bool accountActive = false;
    WrenlyMascotState mascotState = WrenlyMascotState::disconnected;
    WrenlyMascotExpression expression = WrenlyMascotExpression::guest;
    std::string statusLabel;
    // The connect action's failure as the user reads it; none while connecting.
    std::optional<std::string> errorText = std::nullopt;
    bool operator==(const SimpleConnectionModel&) const = default;
};
extern const Provider<SimpleConnectionModel> simpleConnectionModelProvider;

// What pressing the screen's one action does.
enum class ConnectionPress { none, toggle, signIn, refresh, store };

struct ConnectionControlInputs {
    bool running = false;
    bool actionLoading = false;
    CoreStatus core{};
    bool restoring = false;
    bool accountBusy = false;
    bool canConnect = false;
    bool groupsEmpty = true;
    bool hasCurrentGroup = false;
    std::optional<PlatformSyncStep> step = std::nullopt;
    bool signedIn = false;
    bool hasSubscription = false;
    bool subscriptionActive = false;
    // The account presentation's action label.
    std::string accountActionLabel = {};
};
struct ConnectionControlDecision {
    std::string label;
    bool busy = false;
    ConnectionPress press = ConnectionPress::none;
    bool operator==(const ConnectionControlDecision&) const = default;
};
ConnectionControlDecision decideConnectionControl(const ConnectionControlInputs& in,
                                                  const AppLocalizations& l10n);
extern const Provider<ConnectionControlDecision> simpleConnectionControlProvider;

// The line the connection uses, or why there is none.
struct CurrentLineModel {
    std::string title;
    std::string subtitle;
    bool direct = false;
    std::optional<std::string> countryCode = std::nullopt;
    // What the line's row shows beside its label: the relay label, relay or direct, the rate.
    std::optional<std::string> route = std::nullopt;
    std::optional<bool> relay = std::nullopt;
    std::optional<std::string> rate = std::nullopt;
    bool operator==(const CurrentLineModel&) const = default;
};
struct CurrentLineInputs {
    Mode mode = Mode::rule;
    bool onPlatformProfile = false;
    std::optional<std::string> selectedName = std::nullopt; // of the current group
    bool hasGroup = false;
    bool groupsEmpty = true;
    std::optional<std::string> fallbackName = std::nullopt; // the current profile's stored selection
    std::string accountSummary = {};
    // The catalogue line named like the selection (the first of that name), when there is one.
    std::optional<PlatformLine> line = std::nullopt;
};
// The name text of the card: the selected line, a fallback selection that is no built-in policy,
// or what keeps the user from having a line.
std::string currentLineName(const CurrentLineInputs& in, const AppLocalizations& l10n);
CurrentLineModel currentLineModel(const CurrentLineInputs& in, const AppLocalizations& l10n);
extern const Provider<CurrentLineModel> currentLineProvider;

// "1.5" and "KB" of a rate or total; the speed card adds "/s" to rates.
TrafficShow speedValue(double bytes);

// The page's geometry for a frame of the given size.
struct ConnectionBodyGeometry {
    bool wide = false;
    double horizontalPadding = 16;
    double topPadding = 0;
    double bottomPadding = 0;
    double layoutWidth = 0;
    double minHeight = 0;
    double stageMinHeight = 222;
    double mascotSize = 171;
};
ConnectionBodyGeometry connectionBodyGeometry(QSizeF frame, double textScale, double appBarInset,
                                              double bottomInset);

// Where the three blocks go: membership, mascot stage, content. Stacked, the stage takes what
// minHeight asks for beyond the blocks; side by side, the stage is 100/173 of the width less the
// gap and the row is centred in the height left under the membership block.
struct ConnectionLayoutResult {
    QRectF membership;
    QRectF stage;
    QRectF content;
    double height = 0;
};
using HeightForWidth = std::function<double(double width)>;
ConnectionLayoutResult layoutConnection(double width, double minHeight, bool horizontal,
                                        const HeightForWidth& membership, const HeightForWidth& stage,
                                        const HeightForWidth& content);

} // namespace orbelle
