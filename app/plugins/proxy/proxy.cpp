/*
 * Forwards each proxy request to a backend picked at compile time: macos_ in macOS builds, linux_
 * in all others. Both backends are built on every platform and share runner_; an out-of-range port
 * is refused before either is reached.
 */
#include "app/plugins/proxy/proxy.h"

#include <QtGlobal>

namespace orbelle::system_proxy {

// runner_ is declared first in the class, so it exists before macos_ stores a reference to it.
Proxy::Proxy(ProxyCommandRunner::ProcessFunction process)
    : runner_(std::move(process)), macos_(runner_), linux_(runner_) {}

QCoro::Task<bool> Proxy::startProxy(int port, std::vector<std::string> bypass) {
    if (port < 1 || port > 65535) co_return false;
#ifdef Q_OS_MACOS
    co_return co_await macos_.start(port, std::move(bypass));
#else
    co_return co_await linux_.start(port, std::move(bypass));
#endif
}

QCoro::Task<bool> Proxy::stopProxy() {
#ifdef Q_OS_MACOS
    co_return co_await macos_.stop();
#else
    co_return co_await linux_.stop();
#endif
}

QCoro::Task<bool> Proxy::isProxyAt(int port) {
    if (port < 1 || port > 65535) co_return false;
#ifdef Q_OS_MACOS
    co_return co_await macos_.isProxyAt(port);
#else
    co_return co_await linux_.isProxyAt(port);
#endif
}

const Service<Proxy> proxyService{"proxy"};

Proxy& proxy() {
    return proxyService.get();
}

} // namespace orbelle::system_proxy
