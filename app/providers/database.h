// The lists that live in the database, held in the state container so that screens and actions
// read them without waiting: the profiles (a plain list), the rule providers, scripts, icon sets,
// MITM modules and global rules (asynchronous lists that follow their table).
//
//   container.notifier(profilesProvider).put(profile);            // the list changes at once
//   co_await container.notifier(profilesProvider).del(id);         // a failure reaches the caller
//   AsyncValue<std::vector<Script>> scripts = container.read(scriptsProvider);
//
// Writes are optimistic: the list takes the new value before the first wait, the row is written
// afterwards, and a failed write puts the previous list back only while the list is still the one
// that write set (a later write's list is never replaced by an older one). A failure is logged and
// shown as a banner. While writes of a list are pending, the values its watched query reports are
// held back; when the last write ends, the table is read once more.
#pragma once

#include "app/common/serial_scheduler.h"
#include "app/common/subscription.h"
#include "app/models/content_records.h"
#include "app/models/profile.h"
#include "app/models/rule.h"
#include "app/providers/async_value.h"
#include "app/providers/provider.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orbelle {

namespace db {
class Connection;
template <class T> class Query;
} // namespace db

// The pending writes of one list.
class OptimisticWrites {
public:
    // `onSettled` runs when the last write has ended and a watched value was held back meanwhile.
    explicit OptimisticWrites(std::function<void()> onSettled) : onSettled_(std::move(onSettled)) {}

    // Counts the body as pending from before it starts until it ends; its failure passes through.
    QCoro::Task<void> track(std::function<QCoro::Task<void>()> body);
    // Whether a watched value or a read-back may replace the list now; false (remembered) while a
    // write is pending.
    bool admit();
    int pending() const { return pending_; }

private:
    std::function<void()> onSettled_;
    int pending_ = 0;
    bool stale_ = false;
};

// The optimistic writes of a list of T. Every replacement of the list goes through setList, which
// hands the list a new identity: a rollback compares identities, never contents.
template <class T> class OptimisticMixin {
public:
    virtual ~OptimisticMixin() = default;

protected:
    using Persist = std::function<QCoro::Task<void>()>;

    virtual std::vector<T> currentList() const = 0;
    virtual void storeList(std::vector<T> list) = 0;
    virtual bool listMounted() const = 0;
    // Keeps the notifier while one of its writes runs.
    virtual std::shared_ptr<void> keepAlive() = 0;
    // The one-shot form of the table's query; absent until the first build.
    std::function<QCoro::Task<std::vector<T>>()> rereadQuery_;

    std::uint64_t setList(std::vector<T> list) {
        storeList(std::move(list));
        return ++identity_;
    }
    std::uint64_t identity() const { return identity_; }
    OptimisticWrites& writes() {
        if (!writes_) writes_ = std::make_unique<OptimisticWrites>([this] { reread(); });
        return *writes_;
    }
    // As optimisticAsync; a failure is logged and shown, never passed on.
    void optimistic(std::vector<T> next, Persist persist, std::string where);
    // The list is `next` when this returns; the future fails with the write's error after the rollback.
    QCoro::Task<void> optimisticAsync(std::vector<T> next, Persist persist);
    // A watched value of the table: stored unless a write is pending.
    void offer(std::vector<T> rows) {
        if (writes().admit()) setList(std::move(rows));
    }

private:
    QCoro::Task<void> writeBody(std::vector<T> next, Persist persist);
    void reread();
    // Started for the owner's keepAlive(), which the launcher holds until it ends.
    static QCoro::Task<void> runReread(OptimisticMixin* self, std::uint64_t generation);

    std::uint64_t identity_ = 0;
    std::uint64_t rereads_ = 0; // a read-back started before a later one is dropped
    std::unique_ptr<OptimisticWrites> writes_;
};

// Logs "Optimistic database write failed: ..." at warning and shows the error banner.
void reportOptimisticFailure(const std::exception_ptr& error, const std::string& where);

// ---- the profiles --------------------------------------------------------------------------------

// Every value of the profiles table as `ProfilesDao::query` reads it.
class ProfilesStream final : public Notifier<AsyncValue<std::vector<Profile>>> {
public:
    AsyncValue<std::vector<Profile>> build() override;

private:
    Subscription watch_;
};

class Profiles final : public Notifier<std::vector<Profile>>, public OptimisticMixin<Profile> {
public:
    using Rewrite = std::function<Profile(const Profile&)>;
    using RewriteMap = std::map<std::int64_t, Rewrite>;
    // Runs on the database's worker inside the transaction; the rewritings must be pure.
    using ComputeRewrites = std::function<RewriteMap(db::Connection&)>;

    std::vector<Profile> build() override;

    // Adds or replaces a profile (label made unique). A new label of a profile that custom
    // profiles use as a proxy provider is carried into their overrides and groups in one transaction.
    void put(Profile profile);
    // Removes a profile; the caller receives the failure.
    QCoro::Task<void> del(std::int64_t id);
    // Stores the list as given, numbering `order` by position; only renumbered profiles are written.
    void reorder(std::vector<Profile> profiles);
    // In one transaction on the write chain: `compute` gives the rewritings, each listed profile
    // (in the list or only in the table) is rewritten and written when it changed; then the list
    // takes the rewritten profiles.
    QCoro::Task<void> rewriteCustom(ComputeRewrites compute);
    // The profile with a label no other profile of the list has.
    Profile labeled(const Profile& profile) const;

protected:
    std::vector<Profile> currentList() const override { return state(); }
    void storeList(std::vector<Profile> list) override { setState(std::move(list)); }
    bool listMounted() const override { return mounted(); }
    std::shared_ptr<void> keepAlive() override { return weakFrom(this).lock(); }

private:
    // Every database write of the list, in the order asked for.
    QCoro::Task<void> serial(Persist write) { return chain_.run<void>(std::move(write)); }
    static QCoro::Task<void> putLatest(std::weak_ptr<Profiles> weak, std::vector<std::int64_t> ids);
    static QCoro::Task<void> writeLatestTogether(std::weak_ptr<Profiles> weak, std::vector<std::int64_t> ids,
                                                 std::function<void(db::Connection&)> before);
    static QCoro::Task<void> runRewrite(std::weak_ptr<Profiles> weak, ComputeRewrites compute);

    SerialTaskScheduler chain_;
};

// ---- the asynchronous lists ----------------------------------------------------------------------

// A list that follows its table through a watched query.
template <class T>
class DatabaseList : public Notifier<AsyncValue<std::vector<T>>>, public OptimisticMixin<T> {
public:
    AsyncValue<std::vector<T>> build() override;

    // The list, or an empty one while none has arrived.
    std::vector<T> list() const;

protected:
    // The table's query: the list watches it and reads it again after its writes.
    virtual db::Query<T> tableQuery() const = 0;

    std::vector<T> currentList() const override { return list(); }
    void storeList(std::vector<T> list) override {
        this->setState(AsyncValue<std::vector<T>>::data(std::move(list)));
    }
    bool listMounted() const override { return this->mounted(); }
    std::shared_ptr<void> keepAlive() override { return this->weakFrom(this).lock(); }

private:
    Subscription watch_;
};

class ClashProviders final : public DatabaseList<ClashProvider> {
public:
    // A new label is carried into the custom profiles' rules and overrides in one transaction.
    void put(ClashProvider provider);

protected:
    db::Query<ClashProvider> tableQuery() const override;
};

class Scripts final : public DatabaseList<Script> {
public:
    void put(Script script);

protected:
    db::Query<Script> tableQuery() const override;
};

class IconSets final : public DatabaseList<IconSet> {
public:
    void put(IconSet set);

protected:
    db::Query<IconSet> tableQuery() const override;
};

class MitmModules final : public DatabaseList<MitmModule> {
protected:
    db::Query<MitmModule> tableQuery() const override;
};

class GlobalRules final : public DatabaseList<Rule> {
protected:
    db::Query<Rule> tableQuery() const override;
};

#define ORBELLE_DATABASE_NOTIFIERS(X)                                                                        \
    X(ProfilesStream, profilesStreamProvider, autoDispose)                                                   \
    X(Profiles, profilesProvider, keepAlive)                                                                 \
    X(ClashProviders, clashProvidersProvider, autoDispose)                                                   \
    X(Scripts, scriptsProvider, autoDispose)                                                                 \
    X(IconSets, iconSetsProvider, keepAlive)                                                                 \
    X(MitmModules, mitmModulesProvider, autoDispose)                                                         \
    X(GlobalRules, globalRulesProvider, autoDispose)
ORBELLE_DATABASE_NOTIFIERS(ORBELLE_DECLARE_NOTIFIER_PROVIDER)

} // namespace orbelle
