// The QtKeychain backend of the system secure store.
#include "app/common/secure_store.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <qt6keychain/keychain.h>

#include <memory>

namespace orbelle {
namespace {

// Deletion goes through the event loop, so a coroutine that ends while the job's own code is still
// on the stack does not destroy it there.
struct JobDeleter {
    void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <class J> std::unique_ptr<J, JobDeleter> makeJob(const QString& service, const std::string& key) {
    std::unique_ptr<J, JobDeleter> job(new J(service));
    // The unique_ptr is the sole owner. A job that deleted itself on finishing would be freed
    // twice, and its error and text are read after that point.
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never the plain-text settings file
    job->setKey(QString::fromStdString(key));
    return job;
}

// Anything but a missing entry means the secret service cannot be used.
void checkJob(const QKeychain::Job& job) {
    // EntryNotFound would throw here as well, so callers that accept a missing entry test for it
    // first.
    if (job.error() == QKeychain::NoError) return;
    throw SecureStoreUnavailable(job.errorString().toStdString());
}

class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(std::string service) : service_(QString::fromStdString(service)) {}

    QCoro::Task<std::optional<std::string>> read(std::string key) override {
        auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        // A missing entry is an ordinary answer; throwing for it would make SystemSecureStore give
        // up the backend for the rest of the process.
        if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
        checkJob(*job);
        co_return job->textData().toStdString();
    }

    QCoro::Task<void> write(std::string key, std::string value) override {
        auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
        // The value travels as text, converted from UTF-8 here and back in read, so it must be
        // valid UTF-8 to return unchanged.
        job->setTextData(QString::fromStdString(value));
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        checkJob(*job);
    }

    QCoro::Task<void> remove(std::string key) override {
        auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
        job->start();
        co_await qCoro(job.get(), &QKeychain::Job::finished);
        if (job->error() == QKeychain::EntryNotFound) co_return;
        checkJob(*job);
    }

private:
    QString service_;
};

} // namespace

std::unique_ptr<SecureStore> makeKeychainBackend(std::string service) {
    // Contacts nothing yet: an unreachable secret service shows up only when the first operation
    // runs its job.
    return std::make_unique<KeychainSecureStore>(std::move(service));
}

} // namespace orbelle
