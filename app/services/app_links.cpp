/*
 * Delivers deep links to a single listener and queues them while there is none. The state is a
 * shared block that listen and addLink hold while they call out, and a generation number ties each
 * subscription to its own listener. A separate function picks the links out of the command line.
 */
#include "app/services/app_links.h"

#include <QStringList>
#include <QUrl>

#include <deque>

namespace orbelle {

struct AppLinks::State {
    Listener listener;
    // Raised by each listen call; a subscription or delivery loop with an older number is out of
    // date.
    std::uint64_t generation = 0;
    std::deque<std::string> pending;
};

AppLinks::AppLinks() : state_(std::make_shared<State>()) {}
AppLinks::~AppLinks() = default;

const Service<AppLinks> AppLinks::service{"appLinks", [] { return std::shared_ptr<AppLinks>(new AppLinks); }};

AppLinks& AppLinks::instance() {
    return service.get();
}

Subscription AppLinks::listen(Listener listener) {
    auto state = state_;
    const std::uint64_t generation = ++state->generation;
    state->listener = std::move(listener);
    // The listener may cancel itself or listen anew while the kept links are delivered.
    while (!state->pending.empty() && state->generation == generation && state->listener) {
        // Taken off the queue before the call, so a listener that listens anew during delivery
        // does not get this link twice.
        std::string link = std::move(state->pending.front());
        state->pending.pop_front();
        Listener current = state->listener;
        current(link);
    }
    std::weak_ptr<State> weak = state;
    return Subscription([weak, generation] {
        // Cancelling an old subscription must not remove its successor, hence the number check.
        // The weak pointer lets a subscription outlive AppLinks.
        if (auto s = weak.lock(); s && s->generation == generation) s->listener = {};
    });
}

void AppLinks::addLink(std::string link) {
    auto state = state_;
    if (!state->listener) {
        state->pending.push_back(std::move(link));
        return;
    }
    Listener current = state->listener; // the listener may replace itself
    current(link);
}

void AppLinks::addLinks(std::vector<std::string> links) {
    for (auto& link : links)
        addLink(std::move(link));
}

std::size_t AppLinks::pendingCount() const {
    return state_->pending.size();
}

std::vector<std::string> linksFromArguments(const QStringList& arguments) {
    std::vector<std::string> links;
    // Starts at 1 to skip the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith(u'-')) continue;
        const QUrl url(argument, QUrl::StrictMode);
        // A scheme of one letter would be a drive, never one of ours; paths have none.
        if (!url.isValid() || url.scheme().size() < 2) continue;
        links.push_back(argument.toStdString());
    }
    return links;
}

} // namespace orbelle
