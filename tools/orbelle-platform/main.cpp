// orbelle-platform --out <dir> [--port <n>]
// Generates a deployment for this run (keys, test CA, signed documents) into <dir> and serves its
// discovery document over HTTPS on 127.0.0.1 until interrupted:
//   <dir>/builtin-platform.json     the configuration a build may embed (-DORBELLE_PLATFORM_CONFIG)
//   <dir>/platform.json(.sig)       a newer configuration signed by the run's configuration key
//   <dir>/ca.pem                    the test CA that issued the server's certificate
// The keys exist only for the run: a new run signs with new ones.
//
// orbelle-platform --demo <dir> [--prepare] [--port <n>]
// The demo platform of scripts/run: its test-only keys are generated once into <dir>/demo-keys.json
// and kept, so a demo build (-DORBELLE_DEMO_DIR=<dir>) keeps trusting them. Writes the files above
// and <dir>/hosts.txt (the ".test" names), then, unless --prepare, serves on 127.0.0.1: discovery
// at port n (default 47830), the API origins at n+1 and n+2 with the demo account, and the demo
// account's line, a SOCKS5 proxy, at n+3, and the support chat at n+4.
#include "tools/orbelle-platform/demo_account.h"
#include "tools/orbelle-platform/platform_service.h"
#include "tools/orbelle-platform/platform_service_state.h"
#include "tools/orbelle-platform/socks5_line.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace orbelle::standin;

namespace {

constexpr quint16 kDemoPort = 47830;

bool writeText(const QString& path, const std::string& text, bool secret = false) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (secret && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) return false;
    return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// Leaves an unchanged file alone, so a demo build is not rebuilt for nothing.
bool writeIfChanged(const QString& path, const std::string& text) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.readAll().toStdString() == text) return true;
    return writeText(path, text);
}

std::string fromBase64(const StandInJson& value) {
    return QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>())).toStdString();
}

struct DemoKeys {
    StandInPlatformKeys platform;
    TestCertificateAuthority ca;
    std::string lineUser;
    std::string linePassword;
};

// The kept keys, or new ones written (owner-only) when there are none yet.
DemoKeys loadOrCreateDemoKeys(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const StandInJson kept = StandInJson::parse(file.readAll().toStdString());
        StandInPlatformKeys platform{Ed25519KeyPair::fromSeed(fromBase64(kept.at("configuration"))),
                                     Ed25519KeyPair::fromSeed(fromBase64(kept.at("discovery"))),
                                     fromBase64(kept.at("discovery_aes"))};
        return {std::move(platform),
                TestCertificateAuthority::fromPem(kept.at("ca_certificate"), kept.at("ca_key")),
                kept.at("line_user"), kept.at("line_password")};
    }
    DemoKeys keys{StandInPlatformKeys::generate(), TestCertificateAuthority("Orbelle demo test CA"),
                  "demo-line", QByteArray::fromStdString(randomBytes(12)).toHex().toStdString()};
    const StandInJson kept = {{"configuration", base64(keys.platform.configuration.seed())},
                              {"discovery", base64(keys.platform.discovery.seed())},
                              {"discovery_aes", base64(keys.platform.discoveryAesKey)},
                              {"ca_certificate", keys.ca.certificatePem()},
                              {"ca_key", keys.ca.keyPem()},
                              {"line_user", keys.lineUser},
                              {"line_password", keys.linePassword}};
    if (!writeText(path, kept.dump(2), true)) throw std::runtime_error("cannot write " + path.toStdString());
    return keys;
}

int runDemo(QCoreApplication& app, const QString& out, quint16 port, bool prepareOnly) {
    DemoKeys keys = loadOrCreateDemoKeys(out + "/demo-keys.json");
    StandInPlatform platform("orbelle-demo", std::move(keys.platform), std::move(keys.ca));
    platform.server().close();
    if (!prepareOnly && !platform.server().start(port)) {
        std::fprintf(stderr, "orbelle-platform: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The origins' names and ports are part of the built-in configuration, so they are fixed.
    const std::vector<std::string> origins = {"https://api1.orbelle.test:" + std::to_string(port + 1),
                                              "https://api2.orbelle.test:" + std::to_string(port + 2)};
    const auto document = [&](std::int64_t version) {
        PlatformConfigShape shape;
        shape.platformId = platform.platformId();
        shape.configVersion = version;
        shape.apiOrigins = origins;
        shape.discoverySources = {"https://discovery.orbelle.test:" + std::to_string(port) +
                                  "/main/bootstrap.json"};
        shape.supportOrigin = "https://support.orbelle.test:" + std::to_string(port + 4);
        return platformConfigDocument(platform.keys(), shape).dump(2);
    };
    const std::string builtIn = document(11);
    const std::string newer = document(12);
    const auto& platformKeys = platform.keys();
    if (!writeIfChanged(out + "/builtin-platform.json", builtIn) ||
        !writeIfChanged(out + "/platform.json", newer) ||
        !writeIfChanged(
            out + "/platform.json.sig",
            platformSignatureFile(platformKeys.configuration, platformKeys.configurationKeyId, newer)) ||
        !writeIfChanged(out + "/ca.pem", platform.certificateAuthority().certificatePem()) ||
        !writeIfChanged(
            out + "/hosts.txt",
            "discovery.orbelle.test\napi1.orbelle.test\napi2.orbelle.test\nsupport.orbelle.test\n")) {
        std::fprintf(stderr, "orbelle-platform: cannot write into %s\n", qPrintable(out));
        return 1;
    }
    if (prepareOnly) return 0;

    DiscoveryPublication publication;
    publication.apiOrigins = origins;
    platform.publishDiscovery("main", publication);
    StandInPlatformService service(platform, 2, static_cast<quint16>(port + 1));
    StandInSocks5Line line(keys.lineUser, keys.linePassword);
    if (!line.start(static_cast<quint16>(port + 3))) {
        std::fprintf(stderr, "orbelle-platform: cannot listen on 127.0.0.1:%u\n", port + 3);
        return 1;
    }
    // The support chat on its fixed port, which the configuration names.
    service.state().supportServer().close();
    if (!service.state().supportServer().start(static_cast<quint16>(port + 4))) {
        std::fprintf(stderr, "orbelle-platform: cannot listen on 127.0.0.1:%u\n", port + 4);
        return 1;
    }
    addDemoAccount(service, line);
    std::printf("demo platform \"%s\" on 127.0.0.1, test-only keys in %s\n", platform.platformId().c_str(),
                qPrintable(out));
    std::printf("discovery: %s\n", platform.discoveryUrl("main").c_str());
    for (const auto& origin : origins)
        std::printf("api origin: %s\n", origin.c_str());
    std::printf("demo account: %s  password: %s\n", kDemoEmail, kDemoPassword);
    std::printf("demo line: socks5 127.0.0.1:%u\n", line.port());
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype portIndex = args.indexOf("--port");
    const quint16 port = portIndex >= 0 && portIndex + 1 < args.size() ? args[portIndex + 1].toUShort() : 0;
    const qsizetype demoIndex = args.indexOf("--demo");
    if (demoIndex >= 0 && demoIndex + 1 < args.size()) {
        try {
            return runDemo(app, args[demoIndex + 1], port == 0 ? kDemoPort : port,
                           args.contains("--prepare"));
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orbelle-platform: %s\n", error.what());
            return 1;
        }
    }
    const qsizetype outIndex = args.indexOf("--out");
    if (outIndex < 0 || outIndex + 1 >= args.size()) {
        std::fprintf(stderr, "usage: orbelle-platform --out <dir> [--port <n>]\n"
                             "       orbelle-platform --demo <dir> [--prepare] [--port <n>]\n");
        return 2;
    }
    const QString out = args[outIndex + 1];

    StandInPlatform platform;
    if (port != 0 && (platform.server().close(), !platform.server().start(port))) {
        std::fprintf(stderr, "orbelle-platform: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    DiscoveryPublication publication;
    publication.version = 1;
    publication.apiOrigins = {"https://api1.orbelle.test", "https://api2.orbelle.test"};
    platform.publishDiscovery("main", publication);

    const std::string builtIn = platform.configDocument(11, {"main"}).dump(2);
    const std::string newer = platform.configDocument(12, {"main"}).dump(2);
    const auto& keys = platform.keys();
    if (!writeText(out + "/builtin-platform.json", builtIn) || !writeText(out + "/platform.json", newer) ||
        !writeText(out + "/platform.json.sig",
                   platformSignatureFile(keys.configuration, keys.configurationKeyId, newer)) ||
        !writeText(out + "/ca.pem", platform.certificateAuthority().certificatePem())) {
        std::fprintf(stderr, "orbelle-platform: cannot write into %s\n", qPrintable(out));
        return 1;
    }
    std::printf("discovery: %s (discovery.orbelle.test -> 127.0.0.1)\n",
                platform.discoveryUrl("main").c_str());
    std::fflush(stdout);
    return app.exec();
}
