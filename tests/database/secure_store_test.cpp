/*
 * Checks SystemSecureStore over a backend that can be made to fail. The fake backend counts each
 * call, then either passes it to an in-memory store or throws, so a cached answer can be told from
 * a forwarded one. One test leaves the backend on; the other turns it off before the store is
 * built and follows the fallback to memory, its single notice and its single log line.
 */
#include "app/common/secure_store.h"
#include "tests/support/capture_log.h"
#include "tests/support/wait_task.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace orbelle {
namespace {

// A secret service that works until it is switched off.
class FakeBackend : public SecureStore {
public:
    bool available = true;
    MemorySecureStore items;
    int calls = 0;

    QCoro::Task<std::optional<std::string>> read(std::string key) override {
        ++calls;
        // Runs inside the coroutine after the call was counted, so a failure is thrown to whoever
        // awaits the task and still shows in the count.
        check();
        co_return co_await items.read(key);
    }
    QCoro::Task<void> write(std::string key, std::string value) override {
        ++calls;
        check();
        co_await items.write(key, value);
    }
    QCoro::Task<void> remove(std::string key) override {
        ++calls;
        check();
        co_await items.remove(key);
    }

private:
    void check() const {
        if (!available) throw SecureStoreUnavailable("The name org.freedesktop.secrets was not provided");
    }
};

TEST(SecureStore, KeepsItemsInTheSecretServiceAndCachesThem) {
    auto backend = std::make_unique<FakeBackend>();
    // The store takes the backend over on the next line, so this raw pointer is valid only while
    // the store lives.
    FakeBackend* service = backend.get();
    SystemSecureStore store(std::move(backend));
    test::waitTask(store.write("k", "v"));
    EXPECT_EQ(service->items.peek("k"), "v");
    EXPECT_EQ(test::waitTask(store.read("k")), "v");
    EXPECT_EQ(service->calls, 1); // the read came from the cache
    test::waitTask(store.remove("k"));
    EXPECT_FALSE(service->items.peek("k"));
    EXPECT_FALSE(test::waitTask(store.read("k")));
    EXPECT_FALSE(store.inMemoryOnly());
}

TEST(SecureStore, WithoutASecretServiceItemsStayInMemoryAndTheUserIsToldOnce) {
    auto backend = std::make_unique<FakeBackend>();
    backend->available = false;
    SystemSecureStore store(std::move(backend));
    test::CaptureLog log;
    EXPECT_FALSE(test::waitTask(store.read("a"))); // fails over before anyone listens
    test::waitTask(store.write("b", "secret-value"));
    EXPECT_EQ(test::waitTask(store.read("b")), "secret-value");
    EXPECT_TRUE(store.inMemoryOnly());

    std::vector<std::string> notices;
    // The failure happened before this callback was set, so its error has to be kept until then,
    // and the three operations that follow must not add a second notice.
    store.setUnavailableNotice([&](const std::string& error) { notices.push_back(error); });
    test::waitTask(store.write("c", "x"));
    test::waitTask(store.remove("b"));
    EXPECT_FALSE(test::waitTask(store.read("b")));
    EXPECT_EQ(notices, std::vector<std::string>{"The name org.freedesktop.secrets was not provided"});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "[APP] Secure store unavailable, secrets are kept in memory until exit: The name "
              "org.freedesktop.secrets was not provided");
    EXPECT_EQ(log.lines()[0].find("secret-value"), std::string::npos);
}

} // namespace
} // namespace orbelle
