// A real SQLite file in a temporary directory, installed as the process-wide database, with a
// memory secure store whose writes can be failed and whose reads and writes can be held at a gate.
#pragma once

#include "app/common/async_utils.h"
#include "app/common/secure_store.h"
#include "app/database/database.h"
#include "tests/support/path_task.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orbelle::test {

class GatedSecureStore final : public MemorySecureStore {
public:
    int failNextWrites = 0;
    std::optional<Completer<void>> writeGate; // writes wait here while set
    std::optional<Completer<void>> readGate;
    int heldReads = 0;   // reads that waited at the read gate
    int writing = 0;     // writes under way
    int mostWriting = 0; // the most writes under way at once

    QCoro::Task<std::optional<std::string>> read(std::string key) override {
        if (readGate) {
            ++heldReads;
            SharedFuture<void> open = readGate->future();
            co_await open;
        }
        co_return co_await MemorySecureStore::read(std::move(key));
    }
    QCoro::Task<void> write(std::string key, std::string value) override {
        mostWriting = std::max(mostWriting, ++writing);
        if (writeGate) {
            SharedFuture<void> open = writeGate->future();
            co_await open;
        }
        --writing;
        if (failNextWrites > 0) {
            --failNextWrites;
            throw std::runtime_error("secure store refused the write");
        }
        co_await MemorySecureStore::write(std::move(key), std::move(value));
    }
    // Opens a gate: everything held there goes on.
    static void open(std::optional<Completer<void>>& gate) {
        auto held = std::move(gate);
        gate.reset();
        if (held) held->complete();
    }
};

class DatabaseFixture {
public:
    DatabaseFixture() {
        const std::string p = (dir.path() / "database.sqlite").string();
        db = std::make_unique<db::Database>([p] { return pathTask(p); }, &secrets);
        scope_.emplace(std::vector<ServiceOverride>{db::databaseService.overrideWith(*db)});
    }
    ~DatabaseFixture() {
        scope_.reset();
        db->close();
    }
    DatabaseFixture(const DatabaseFixture&) = delete;
    DatabaseFixture& operator=(const DatabaseFixture&) = delete;

    // Runs the event loop until `done` holds (at most 5 s); false when it never did.
    static bool spinUntil(const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 5000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Lets queued work run: the database worker's answers and what they start.
    void drain() {
        waitTask(db->read([](db::Connection&) { return 0; }));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    template <class T> T waitTask(QCoro::Task<T> task) {
        auto out = startSettled(std::move(task));
        if (!spinUntil([&] { return out->done(); })) throw std::runtime_error("task did not finish in time");
        return out->take();
    }

    TempDir dir;
    GatedSecureStore secrets;
    std::unique_ptr<db::Database> db;

private:
    std::optional<ServiceScope> scope_; // db stands in for the database while the fixture lives
};

} // namespace orbelle::test
