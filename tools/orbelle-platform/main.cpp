// orbelle-platform --out <dir> [--port <n>]
// Generates a deployment for this run (keys, test CA, signed documents) into <dir> and serves its
// discovery document over HTTPS on 127.0.0.1 until interrupted:
//   <dir>/builtin-platform.json     the configuration a build may embed (-DORBELLE_PLATFORM_CONFIG)
//   <dir>/platform.json(.sig)       a newer configuration signed by the run's configuration key
//   <dir>/ca.pem                    the test CA that issued the server's certificate
// The keys exist only for the run: a new run signs with new ones.
#include "tools/orbelle-platform/platform_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace orbelle::standin;

namespace {

bool writeText(const QString& path, const std::string& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype outIndex = args.indexOf("--out");
    if (outIndex < 0 || outIndex + 1 >= args.size()) {
        std::fprintf(stderr, "usage: orbelle-platform --out <dir> [--port <n>]\n");
        return 2;
    }
    const QString out = args[outIndex + 1];
    const qsizetype portIndex = args.indexOf("--port");
    const quint16 port = portIndex >= 0 && portIndex + 1 < args.size() ? args[portIndex + 1].toUShort() : 0;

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
