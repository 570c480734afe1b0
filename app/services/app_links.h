// The deep-link stream: the links given on this process's command line and the ones a second start
// hands over later. Links that arrive while nobody listens are kept and given to the next listener,
// so a link that started the application is not lost before the root widget listens.
//
//   appLinks().addLinks(linksFromArguments(QCoreApplication::arguments()));
//   Subscription s = appLinks().listen([](const std::string& link) { ... });
#pragma once

#include "app/common/service.h"
#include "app/common/subscription.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orbelle {

// What a bare reopen (a second start without links) becomes: it brings the window forward.
inline constexpr std::string_view kActivateLink = "orbelle://activate";

class AppLinks {
public:
    using Listener = std::function<void(const std::string& link)>;

    AppLinks();
    AppLinks(const AppLinks&) = delete;
    AppLinks& operator=(const AppLinks&) = delete;
    ~AppLinks();

    static const Service<AppLinks> service;

    static AppLinks& instance();

    // One listener at a time: a new one replaces the old. It first receives the kept links, in order.
    Subscription listen(Listener listener);
    void addLink(std::string link);
    void addLinks(std::vector<std::string> links);
    // Links kept for the next listener.
    std::size_t pendingCount() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

inline AppLinks& appLinks() {
    return AppLinks::instance();
}

// The arguments after the program's name that are links (a scheme followed by ':'); options and
// plain paths are left out. The desktop entry passes a clicked link as one argument (%u).
std::vector<std::string> linksFromArguments(const QStringList& arguments);

} // namespace orbelle
