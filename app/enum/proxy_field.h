// The fields of the custom-proxy editor: where each sits inside a Clash proxy map and how it is edited.
#pragma once

#include "app/enum/enum_table.h"

#include <array>
#include <span>
#include <string_view>

namespace orbelle {

// How the editor shows a field; `secret` is masked text.
ORBELLE_ENUM_CLASS(ProxyFieldKind, text, secret, number, toggle, choice, list, map)

// clang-format off
ORBELLE_ENUM_CLASS(ProxyField,
    username, password, uuid, psk, key, privateKey,
    publicKey, privateKeyPassphrase, preSharedKey, authStr, cipher, alterId,
    protocol, obfs, transport, up, down, network,
    flow, wsPath, wsHost, wsHeaders, wsMaxEarlyData, wsEarlyDataHeaderName,
    wsHttpUpgrade, wsHttpUpgradeFastOpen, httpMethod, httpPath, httpHost, httpHeaders,
    h2Host, h2Path, grpcServiceName, xhttpPath, xhttpHost, mkcpSeed,
    mkcpHeader, mekyaUrl, headers, tls, sni, servername,
    alpn, skipCertVerify, clientFingerprint, realityPublicKey, realityShortId, plugin,
    pluginMode, pluginHost, pluginPath, pluginUsername, pluginPassword, pluginVersion,
    pluginVersionHint, pluginRestlsScript, pluginKey, pluginCrypt, pluginTls, pluginMux,
    pluginSkipCertVerify, udpOverTcp, protocolParam, obfsParam, obfsPassword, obfsSecret,
    obfsMode, obfsHost, version, ports, hopInterval, congestionController,
    udpRelayMode, reduceRtt, ip, ipv6, allowedIps, dns,
    remoteDnsResolve, mtu, tfo, mptcp, interfaceName, routingMark,
    ipVersion)

namespace detail {
struct ProxyFieldInfo {
    std::array<std::string_view, 3> path; // outermost key first
    std::size_t depth;
    ProxyFieldKind kind;
};

// Indexed by the value's position. "obfs" appears twice: protocols use that key as a choice or a secret.
inline constexpr std::array<ProxyFieldInfo, 85> kProxyFields = {{
    {{"username"}, 1, ProxyFieldKind::text}, // username
    {{"password"}, 1, ProxyFieldKind::secret}, // password
    {{"uuid"}, 1, ProxyFieldKind::text}, // uuid
    {{"psk"}, 1, ProxyFieldKind::secret}, // psk
    {{"key"}, 1, ProxyFieldKind::secret}, // key
    {{"private-key"}, 1, ProxyFieldKind::secret}, // privateKey
    {{"public-key"}, 1, ProxyFieldKind::text}, // publicKey
    {{"private-key-passphrase"}, 1, ProxyFieldKind::secret}, // privateKeyPassphrase
    {{"pre-shared-key"}, 1, ProxyFieldKind::secret}, // preSharedKey
    {{"auth-str"}, 1, ProxyFieldKind::secret}, // authStr
    {{"cipher"}, 1, ProxyFieldKind::choice}, // cipher
    {{"alterId"}, 1, ProxyFieldKind::number}, // alterId
    {{"protocol"}, 1, ProxyFieldKind::choice}, // protocol
    {{"obfs"}, 1, ProxyFieldKind::choice}, // obfs
    {{"transport"}, 1, ProxyFieldKind::choice}, // transport
    {{"up"}, 1, ProxyFieldKind::text}, // up
    {{"down"}, 1, ProxyFieldKind::text}, // down
    {{"network"}, 1, ProxyFieldKind::choice}, // network
    {{"flow"}, 1, ProxyFieldKind::choice}, // flow
    {{"ws-opts", "path"}, 2, ProxyFieldKind::text}, // wsPath
    {{"ws-opts", "headers", "Host"}, 3, ProxyFieldKind::text}, // wsHost
    {{"ws-opts", "headers"}, 2, ProxyFieldKind::map}, // wsHeaders
    {{"ws-opts", "max-early-data"}, 2, ProxyFieldKind::number}, // wsMaxEarlyData
    {{"ws-opts", "early-data-header-name"}, 2, ProxyFieldKind::text}, // wsEarlyDataHeaderName
    {{"ws-opts", "v2ray-http-upgrade"}, 2, ProxyFieldKind::toggle}, // wsHttpUpgrade
    {{"ws-opts", "v2ray-http-upgrade-fast-open"}, 2, ProxyFieldKind::toggle}, // wsHttpUpgradeFastOpen
    {{"http-opts", "method"}, 2, ProxyFieldKind::text}, // httpMethod
    {{"http-opts", "path"}, 2, ProxyFieldKind::list}, // httpPath
    {{"http-opts", "headers", "Host"}, 3, ProxyFieldKind::list}, // httpHost
    {{"http-opts", "headers"}, 2, ProxyFieldKind::map}, // httpHeaders
    {{"h2-opts", "host"}, 2, ProxyFieldKind::list}, // h2Host
    {{"h2-opts", "path"}, 2, ProxyFieldKind::text}, // h2Path
    {{"grpc-opts", "grpc-service-name"}, 2, ProxyFieldKind::text}, // grpcServiceName
    {{"xhttp-opts", "path"}, 2, ProxyFieldKind::text}, // xhttpPath
    {{"xhttp-opts", "host"}, 2, ProxyFieldKind::text}, // xhttpHost
    {{"mkcp-opts", "seed"}, 2, ProxyFieldKind::secret}, // mkcpSeed
    {{"mkcp-opts", "header"}, 2, ProxyFieldKind::choice}, // mkcpHeader
    {{"mekya-opts", "url"}, 2, ProxyFieldKind::text}, // mekyaUrl
    {{"headers"}, 1, ProxyFieldKind::map}, // headers
    {{"tls"}, 1, ProxyFieldKind::toggle}, // tls
    {{"sni"}, 1, ProxyFieldKind::text}, // sni
    {{"servername"}, 1, ProxyFieldKind::text}, // servername
    {{"alpn"}, 1, ProxyFieldKind::list}, // alpn
    {{"skip-cert-verify"}, 1, ProxyFieldKind::toggle}, // skipCertVerify
    {{"client-fingerprint"}, 1, ProxyFieldKind::choice}, // clientFingerprint
    {{"reality-opts", "public-key"}, 2, ProxyFieldKind::text}, // realityPublicKey
    {{"reality-opts", "short-id"}, 2, ProxyFieldKind::text}, // realityShortId
    {{"plugin"}, 1, ProxyFieldKind::choice}, // plugin
    {{"plugin-opts", "mode"}, 2, ProxyFieldKind::text}, // pluginMode
    {{"plugin-opts", "host"}, 2, ProxyFieldKind::text}, // pluginHost
    {{"plugin-opts", "path"}, 2, ProxyFieldKind::text}, // pluginPath
    {{"plugin-opts", "username"}, 2, ProxyFieldKind::text}, // pluginUsername
    {{"plugin-opts", "password"}, 2, ProxyFieldKind::secret}, // pluginPassword
    {{"plugin-opts", "version"}, 2, ProxyFieldKind::number}, // pluginVersion
    {{"plugin-opts", "version-hint"}, 2, ProxyFieldKind::choice}, // pluginVersionHint
    {{"plugin-opts", "restls-script"}, 2, ProxyFieldKind::text}, // pluginRestlsScript
    {{"plugin-opts", "key"}, 2, ProxyFieldKind::secret}, // pluginKey
    {{"plugin-opts", "crypt"}, 2, ProxyFieldKind::choice}, // pluginCrypt
    {{"plugin-opts", "tls"}, 2, ProxyFieldKind::toggle}, // pluginTls
    {{"plugin-opts", "mux"}, 2, ProxyFieldKind::toggle}, // pluginMux
    {{"plugin-opts", "skip-cert-verify"}, 2, ProxyFieldKind::toggle}, // pluginSkipCertVerify
    {{"udp-over-tcp"}, 1, ProxyFieldKind::toggle}, // udpOverTcp
    {{"protocol-param"}, 1, ProxyFieldKind::text}, // protocolParam
    {{"obfs-param"}, 1, ProxyFieldKind::text}, // obfsParam
    {{"obfs-password"}, 1, ProxyFieldKind::secret}, // obfsPassword
    {{"obfs"}, 1, ProxyFieldKind::secret}, // obfsSecret
    {{"obfs-opts", "mode"}, 2, ProxyFieldKind::choice}, // obfsMode
    {{"obfs-opts", "host"}, 2, ProxyFieldKind::text}, // obfsHost
    {{"version"}, 1, ProxyFieldKind::number}, // version
    {{"ports"}, 1, ProxyFieldKind::text}, // ports
    {{"hop-interval"}, 1, ProxyFieldKind::text}, // hopInterval
    {{"congestion-controller"}, 1, ProxyFieldKind::choice}, // congestionController
    {{"udp-relay-mode"}, 1, ProxyFieldKind::choice}, // udpRelayMode
    {{"reduce-rtt"}, 1, ProxyFieldKind::toggle}, // reduceRtt
    {{"ip"}, 1, ProxyFieldKind::text}, // ip
    {{"ipv6"}, 1, ProxyFieldKind::text}, // ipv6
    {{"allowed-ips"}, 1, ProxyFieldKind::list}, // allowedIps
    {{"dns"}, 1, ProxyFieldKind::list}, // dns
    {{"remote-dns-resolve"}, 1, ProxyFieldKind::toggle}, // remoteDnsResolve
    {{"mtu"}, 1, ProxyFieldKind::number}, // mtu
    {{"tfo"}, 1, ProxyFieldKind::toggle}, // tfo
    {{"mptcp"}, 1, ProxyFieldKind::toggle}, // mptcp
    {{"interface-name"}, 1, ProxyFieldKind::text}, // interfaceName
    {{"routing-mark"}, 1, ProxyFieldKind::number}, // routingMark
    {{"ip-version"}, 1, ProxyFieldKind::choice}, // ipVersion
}};
} // namespace detail
// clang-format on

static_assert(detail::kProxyFields.size() == enumEntries<ProxyField>().size());

// The keys leading to the field inside a Clash proxy map, outermost first.
constexpr std::span<const std::string_view> proxyFieldPath(ProxyField field) {
    const auto& info = detail::kProxyFields[static_cast<std::size_t>(field)];
    return std::span<const std::string_view>(info.path.data(), info.depth);
}

constexpr ProxyFieldKind proxyFieldKind(ProxyField field) {
    return detail::kProxyFields[static_cast<std::size_t>(field)].kind;
}

} // namespace orbelle
