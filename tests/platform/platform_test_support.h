// What the platform client's tests share: a secure store whose reads can be made to fail, an event
// loop spun until a condition holds, and signed files written with the stand-in platform's keys.
#pragma once

#include "app/common/json.h"
#include "app/common/secure_store.h"
#include "app/platform/platform_config_loader.h"
#include "tools/orbelle-platform/platform_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

namespace orbelle::test {

class PlatformTestStore {
public:
    PlatformStateReader reader() {
        return [this](std::string key) -> QCoro::Task<std::optional<std::string>> {
            if (failReads) throw SecureStoreUnavailable("the secret service did not answer");
            co_return co_await store.read(std::move(key));
        };
    }
    PlatformStateWriter writer() {
        return [this](std::string key, std::string value) {
            return store.write(std::move(key), std::move(value));
        };
    }
    std::optional<Json> record(const std::string& key) const {
        auto text = store.peek(key);
        if (!text) return std::nullopt;
        return Json::parse(*text);
    }

    MemorySecureStore store;
    bool failReads = false;
};

// Spins the event loop until `done` holds; throws after `timeoutMs` of real time.
inline void platformWaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) throw std::runtime_error("condition not reached in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

inline void writePlatformTestFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Writes `text` to `path` and its signature, made with `key`, to `path`.sig.
inline void writeSignedPlatformConfig(const std::filesystem::path& path, const std::string& text,
                                      const standin::Ed25519KeyPair& key, const std::string& keyId) {
    writePlatformTestFile(path, text);
    writePlatformTestFile(path.string() + ".sig", standin::platformSignatureFile(key, keyId, text));
}

} // namespace orbelle::test
