/*
 * Mirrors database tables in memory as lists that change at once while the row writes run behind
 * them. A write raises the pending count, replaces the list under a new identity, runs its
 * database step, and on failure restores the former list unless a later one has taken its place.
 * Rows from watched queries are checked against the same count, so they are refused during a write
 * and read again afterwards. Profile writes also queue on one chain, and renaming a rule provider
 * goes through that chain so that its row and the custom profiles change together.
 */
#include "app/providers/database.h"

#include "app/common/errors.h"
#include "app/common/print.h"
#include "app/common/string_utils.h"
#include "app/database/daos.h"
#include "app/database/row_records.h"
#include "app/l10n/app_localizations.h"
#include "app/models/rule_references.h"
#include "app/services/dialogs.h"

#include <algorithm>
#include <set>

namespace orbelle {

// ---- write tracking ------------------------------------------------------------------------------

QCoro::Task<void> OptimisticWrites::track(std::function<QCoro::Task<void>()> body) {
    // Counted before the body starts, because the body replaces the list and from then on a
    // watched value must not overwrite it.
    ++pending_;
    // settle returns a failure as a value, so the count comes down on either outcome; take() at
    // the end passes the failure on.
    Settled<void> outcome = co_await settle(std::move(body));
    --pending_;
    // With two overlapping writes and a watched value refused meanwhile, the first end leaves
    // pending_ at 1 and does nothing; the second reaches 0 and starts a single read-back. The flag
    // is cleared before the callback, so a refusal from then on is remembered anew.
    if (pending_ == 0 && stale_) {
        stale_ = false;
        if (onSettled_) onSettled_();
    }
    outcome.take();
}

bool OptimisticWrites::admit() {
    if (pending_ > 0) {
        // Only the fact of a refusal is kept, not the rows: by the end of the write they may be
        // out of date, so the table is read afresh.
        stale_ = true;
        return false;
    }
    return true;
}

void reportOptimisticFailure(const std::exception_ptr& error, const std::string& where) {
    // No stack traces in this build: the line names the write instead.
    commonPrint().log("Optimistic database write failed: " + compactError(error) + ", " + where,
                      LogLevel::warning);
    // The failure is already logged at this point; a banner that throws a standard exception adds
    // a second warning and goes no further.
    try {
        dialogs().showBanner(
            QString::fromStdString(std::string(currentAppLocalizations().databaseWriteFailedTip())),
            BannerLevel::error);
    } catch (const std::exception& e) {
        commonPrint().log(std::string("Banner not shown: ") + e.what(), LogLevel::warning);
    }
}

template <class T>
void OptimisticMixin<T>::optimistic(std::vector<T> next, Persist persist, std::string where) {
    // The guard holds the notifier's shared pointer together with the reporter, so the notifier
    // outlives the detached write, and a failure ends in the log and the banner.
    TaskGuard guard =
        TaskGuard(keepAlive()).reportingTo([where = std::move(where)](const std::exception_ptr& error) {
            reportOptimisticFailure(error, where);
        });
    detachFor(std::move(guard), optimisticAsync(std::move(next), std::move(persist)));
}

template <class T>
QCoro::Task<void> OptimisticMixin<T>::optimisticAsync(std::vector<T> next, Persist persist) {
    // The lambda moves its captures out, so it can run only once. writeBody takes them by value
    // and keeps them in its own frame.
    auto body = [this, next = std::move(next), persist = std::move(persist)]() mutable {
        return writeBody(std::move(next), std::move(persist));
    };
    co_await writes().track(std::move(body));
}

// The old list is copied and the new one set before the first wait, so callers see the change
// immediately. The rollback also runs inside the tracked body, which means a read-back due at the
// end of the write comes after it.
template <class T> QCoro::Task<void> OptimisticMixin<T>::writeBody(std::vector<T> next, Persist persist) {
    std::vector<T> previous = currentList();
    const std::uint64_t mine = setList(std::move(next));
    Settled<void> outcome = co_await settle(std::move(persist));
    if (!outcome.error) co_return;
    // If this write set identity 5 and a later one set 6, a failure here finds 6 and leaves the
    // later list alone. The rollback itself goes through setList and so gets a new identity as
    // well.
    if (listMounted() && identity_ == mine) setList(std::move(previous));
    std::rethrow_exception(outcome.error);
}

// Does nothing before the first build has set the query, or once the notifier can no longer be
// locked. Raising the generation here makes any read-back still under way outdated.
template <class T> void OptimisticMixin<T>::reread() {
    std::shared_ptr<void> keep = keepAlive();
    if (!rereadQuery_ || !keep) return;
    detachFor(std::move(keep), runReread(this, ++rereads_));
}

template <class T>
QCoro::Task<void> OptimisticMixin<T>::runReread(OptimisticMixin* self, std::uint64_t generation) {
    Settled<std::vector<T>> rows = co_await settle(self->rereadQuery_);
    // A failed read-back leaves the list as it is; there is no caller waiting for the error.
    if (rows.error) {
        commonPrint().log("Database read-back failed: " + compactError(rows.error) + ", read-back",
                          LogLevel::warning);
        co_return;
    }
    // If read-back 1 is still running when 2 starts, rereads_ is 2 and the rows of 1 are dropped
    // even if they arrive last.
    if (!self->listMounted() || generation != self->rereads_) co_return;
    // A write may have begun while the query ran. admit then refuses these rows and notes it, so
    // the end of that write reads the table again.
    if (self->writes().admit()) self->setList(std::move(*rows.value));
}

// The member functions above are defined only in this source file, so a new element type needs its
// own line here, placed after the definitions, or it will not link.
template class OptimisticMixin<Profile>;
template class OptimisticMixin<ClashProvider>;
template class OptimisticMixin<Script>;
template class OptimisticMixin<IconSet>;
template class OptimisticMixin<MitmModule>;
template class OptimisticMixin<Rule>;

// ---- the profiles --------------------------------------------------------------------------------

AsyncValue<std::vector<Profile>> ProfilesStream::build() {
    ref().onDispose([this] { watch_.cancel(); });
    watch_ = db::database().profilesDao().query().watch(
        [this](const std::vector<Profile>& rows) { setState(AsyncValue<std::vector<Profile>>::data(rows)); });
    // The state stays loading until the watched query delivers its first rows.
    return AsyncValue<std::vector<Profile>>::loading();
}

std::vector<Profile> Profiles::build() {
    rereadQuery_ = [] { return db::database().profilesDao().query().get(); };
    // Stream values go through offer, so they cannot replace the list while a write is pending. A
    // stream state without rows, such as loading, is offered as an empty list.
    ref().listen(profilesStreamProvider, [this](const AsyncValue<std::vector<Profile>>*,
                                                const AsyncValue<std::vector<Profile>>& next) {
        const std::vector<Profile>* rows = next.valueOrNull();
        offer(rows ? *rows : std::vector<Profile>{});
    });
    const AsyncValue<std::vector<Profile>> now = ref().read(profilesStreamProvider);
    return now.valueOrNull() ? *now.valueOrNull() : std::vector<Profile>{};
}

Profile Profiles::labeled(const Profile& profile) const {
    return optimizeLabel(state(), profile);
}

namespace {

// Persist operations are plain lambdas around these, so no capture has to outlive its lambda.
template <class Comp> QCoro::Task<void> putDatabaseRow(Comp row) {
    co_await db::database().put(std::move(row));
}

QCoro::Task<void> deleteProfileRow(std::int64_t id) {
    co_await db::database().deleteProfile(id);
}

// The result follows the order of the ids, not of the list, and ids missing from the list are
// skipped: ids 3, 1 against profiles 1, 2 give only profile 1.
std::vector<Profile> profilesWithIds(const std::vector<Profile>& list, const std::vector<std::int64_t>& ids) {
    std::vector<Profile> out;
    for (std::int64_t id : ids) {
        auto it = std::find_if(list.begin(), list.end(), [id](const Profile& p) { return p.id == id; });
        if (it != list.end()) out.push_back(*it);
    }
    return out;
}

} // namespace

// Builds the complete next list first, then hands it over with a database step. That step is a
// plain row write, or a joint transaction when a new label has to be carried into custom profiles.
void Profiles::put(Profile profile) {
    profile = labeled(profile);
    const std::vector<Profile>& current = state();
    auto known =
        std::find_if(current.begin(), current.end(), [&](const Profile& p) { return p.id == profile.id; });
    // The old label is copied because the iterator points into the current list, which is replaced
    // below. A new profile has no old label and so never takes the rename branch.
    const std::optional<std::string> oldLabel =
        known == current.end() ? std::nullopt : std::optional<std::string>(known->realLabel());

    std::vector<Profile> next;
    if (known == current.end()) {
        next = current;
        // The binary search relies on the list already being sorted by the same comparison. A
        // profile that compares equal to others goes in front of them.
        auto at = std::lower_bound(next.begin(), next.end(), profile, [](const Profile& a, const Profile& b) {
            return db::ProfilesDao::compare(a, b) < 0;
        });
        next.insert(at, profile);
    } else {
        next = copyAndPut<Profile>(current, profile, [&](const Profile& p) { return p.id == profile.id; });
    }

    std::weak_ptr<Profiles> weak = weakFrom(this);
    const std::string newLabel = profile.realLabel();
    if (profile.type != ProfileType::custom && oldLabel && newLabel != *oldLabel) {
        const RenameMap renames{{*oldLabel, newLabel}};
        std::vector<std::int64_t> ids;
        // Renaming "A" to "B" rewrites the overrides of custom profiles that mention "A" and
        // collects their ids. Profiles whose overrides come out equal are left out, so they are
        // not written.
        for (Profile& p : next) {
            if (p.type != ProfileType::custom) continue;
            ProfileOverrides renamed = renamedProxyProviders(p.overrides, renames);
            if (renamed == p.overrides) continue;
            p.overrides = std::move(renamed);
            ids.push_back(p.id);
        }
        ids.push_back(profile.id);
        auto persist = [this, weak, ids, from = *oldLabel, to = newLabel] {
            return serial([weak, ids, from, to] {
                const db::Query<std::int64_t> customIds = db::database().profilesDao().customIds();
                // The custom ids are fetched inside the transaction, so they come from the table
                // as it is then rather than from the list. renameUseIn takes the new label before
                // the old one; both are strings, so the compiler would not notice a swap.
                auto renameUse = [customIds, from, to](db::Connection& c) {
                    db::ProxyGroupsDao::renameUseIn(c, customIds.fetch(c), to, from);
                };
                return writeLatestTogether(weak, ids, std::move(renameUse));
            });
        };
        optimistic(std::move(next), std::move(persist), "Profiles.put");
        return;
    }
    auto persist = [this, weak, id = profile.id] {
        return serial([weak, id] { return putLatest(weak, {id}); });
    };
    optimistic(std::move(next), std::move(persist), "Profiles.put");
}

QCoro::Task<void> Profiles::del(std::int64_t id) {
    std::vector<Profile> next = state();
    std::erase_if(next, [id](const Profile& p) { return p.id == id; });
    // Going through the chain puts the deletion behind profile writes queued earlier. It runs even
    // when the id is not in the list.
    auto persist = [this, id] { return serial([id] { return deleteProfileRow(id); }); };
    return optimisticAsync(std::move(next), std::move(persist));
}

void Profiles::reorder(std::vector<Profile> profiles) {
    std::vector<std::int64_t> renumbered;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const auto position = static_cast<std::int64_t>(i);
        // For orders 0, 2, 1 the first profile already matches its position and is skipped; the
        // other two become 1 and 2 and are written.
        if (profiles[i].order == position) continue;
        profiles[i].order = position;
        renumbered.push_back(profiles[i].id);
    }
    std::weak_ptr<Profiles> weak = weakFrom(this);
    auto persist = [this, weak, renumbered] {
        // With nothing renumbered, both the ids and the leading step are empty, and
        // writeLatestTogether returns without opening a transaction.
        return serial([weak, renumbered] { return writeLatestTogether(weak, renumbered, {}); });
    };
    optimistic(std::move(profiles), std::move(persist), "Profiles.reorder");
}

// Writes what the list holds when the turn comes, not what it held when the write was queued. Of
// two quick puts of one profile, the first write may therefore already store the second value, and
// a profile removed meanwhile is not put back.
QCoro::Task<void> Profiles::putLatest(std::weak_ptr<Profiles> weak, std::vector<std::int64_t> ids) {
    for (std::int64_t id : ids) {
        auto self = weak.lock();
        if (!self || !self->mounted()) co_return;
        std::vector<Profile> latest = profilesWithIds(self->state(), {id});
        // The strong reference is released before the wait, so this step does not itself keep the
        // notifier alive while the database works.
        self.reset();
        if (!latest.empty()) co_await db::database().profilesDao().put(std::move(latest.front()));
    }
}

QCoro::Task<void> Profiles::writeLatestTogether(std::weak_ptr<Profiles> weak, std::vector<std::int64_t> ids,
                                                std::function<void(db::Connection&)> before) {
    std::vector<Profile> latest;
    if (auto self = weak.lock(); self && self->mounted()) latest = profilesWithIds(self->state(), ids);
    // An empty selection still goes on when there is a leading step: a label change in the groups
    // has to reach the table even if the notifier is gone.
    if (latest.empty() && !before) co_return;
    // The keys go to the secure store first, as ProfilesDao::put does; the rows never hold them.
    for (const Profile& p : latest)
        co_await db::database().profilesDao().storeAgeKey(p.id, p.ageSecretKey);
    std::vector<db::ProfilesCompanion> rows;
    for (const Profile& p : latest)
        rows.push_back(db::toCompanion(p));
    // The transaction owns its converted rows and never touches the list. The leading step and the
    // rows commit or fail together.
    auto transaction = [before = std::move(before), rows = std::move(rows)](db::Connection& c) {
        if (before) before(c);
        for (const auto& row : rows)
            db::put(c, row);
    };
    co_await db::database().write(std::move(transaction));
}

QCoro::Task<void> Profiles::rewriteCustom(ComputeRewrites compute) {
    // The tracked body uses this to reach the chain, so the notifier is held until the write has
    // ended. Unlike the optimistic writes, the list is not changed in advance, so a failure needs
    // no rollback.
    std::shared_ptr<void> keep = keepAlive();
    std::weak_ptr<Profiles> weak = weakFrom(this);
    auto body = [this, weak, compute = std::move(compute)]() mutable {
        return serial([weak, compute = std::move(compute)] { return runRewrite(weak, compute); });
    };
    co_await writes().track(std::move(body));
}

QCoro::Task<void> Profiles::runRewrite(std::weak_ptr<Profiles> weak, ComputeRewrites compute) {
    std::vector<Profile> before;
    if (auto self = weak.lock(); self && self->mounted()) before = self->state();
    // Which profiles will be rewritten is known only once compute runs inside the transaction, so
    // the keys of all listed custom profiles are stored beforehand.
    for (const Profile& p : before)
        if (p.type == ProfileType::custom)
            co_await db::database().profilesDao().storeAgeKey(p.id, p.ageSecretKey);

    const db::Query<Profile> stored = db::database().profilesDao().query();
    // Listed profiles are rewritten from the snapshot, since memory may be ahead of the table; the
    // remaining ones are rewritten from their stored rows. Rows that come out unchanged are not
    // written.
    auto transaction = [compute = std::move(compute), before, stored](db::Connection& c) {
        RewriteMap rewrites = compute(c);
        std::set<std::int64_t> listed;
        for (const Profile& p : before) {
            listed.insert(p.id);
            auto it = rewrites.find(p.id);
            if (it == rewrites.end()) continue;
            Profile next = it->second(p);
            if (next != p) db::put(c, db::toCompanion(next));
        }
        // With rewritings for 1, 2 and 3 and only 1 and 2 in the snapshot, 3 is left over and the
        // table is read for it. Without leftovers that read is skipped.
        std::vector<std::int64_t> unlisted;
        for (const auto& [id, rewrite] : rewrites)
            if (!listed.count(id)) unlisted.push_back(id);
        if (!unlisted.empty())
            for (const Profile& row : stored.fetch(c)) {
                auto it = rewrites.find(row.id);
                if (listed.count(row.id) || it == rewrites.end()) continue;
                Profile next = it->second(row);
                if (next != row) db::put(c, db::toCompanion(next));
            }
        return rewrites;
    };
    // A failed transaction throws here, before the list is touched. The rewritings come back so
    // that they can be applied a second time, to the live list.
    const RewriteMap rewrites = co_await db::database().write(std::move(transaction));

    // Committed: the list takes the rewritten profiles (applied to the list as it is now, so an
    // in-memory change made meanwhile is kept; its own queued write follows this one).
    auto self = weak.lock();
    if (!self || !self->mounted() || rewrites.empty()) co_return;
    std::vector<Profile> next = self->state();
    bool changed = false;
    for (Profile& p : next)
        if (auto it = rewrites.find(p.id); it != rewrites.end()) {
            Profile rewritten = it->second(p);
            changed = changed || rewritten != p;
            p = std::move(rewritten);
        }
    // Setting an equal list would still change its identity, and an optimistic write under way
    // could then no longer roll back.
    if (changed) self->setList(std::move(next));
}

// ---- the asynchronous lists ----------------------------------------------------------------------

template <class T> AsyncValue<std::vector<T>> DatabaseList<T>::build() {
    this->rereadQuery_ = [this] { return tableQuery().get(); };
    watch_ = tableQuery().watch([this](const std::vector<T>& rows) { this->offer(rows); });
    this->ref().onDispose([this] { watch_.cancel(); });
    return AsyncValue<std::vector<T>>::loading();
}

// A list still loading and an unmounted notifier both read as empty, so callers cannot tell either
// from an empty table.
template <class T> std::vector<T> DatabaseList<T>::list() const {
    if (!this->mounted()) return {};
    const std::vector<T>* rows = this->state().valueOrNull();
    return rows ? *rows : std::vector<T>{};
}

template class DatabaseList<ClashProvider>;
template class DatabaseList<Script>;
template class DatabaseList<IconSet>;
template class DatabaseList<MitmModule>;
template class DatabaseList<Rule>;

namespace {

// A known id is replaced in place and a new one goes to the end. That place is provisional: the
// next rows accepted from the table bring the query's order.
template <class T> std::vector<T> putListItemById(std::vector<T> list, const T& item) {
    auto it = std::find_if(list.begin(), list.end(), [&](const T& x) { return x.id == item.id; });
    if (it != list.end())
        *it = item;
    else
        list.push_back(item);
    return list;
}

} // namespace

void ClashProviders::put(ClashProvider provider) {
    const std::vector<ClashProvider> current = list();
    auto known = std::find_if(current.begin(), current.end(),
                              [&](const ClashProvider& p) { return p.id == provider.id; });
    // Set only when the provider is already in the list under another label; a provider not found
    // there is written as a plain row.
    std::optional<std::string> oldLabel;
    if (known != current.end() && known->label != provider.label) oldLabel = known->label;
    std::vector<ClashProvider> next = putListItemById(current, provider);

    if (!oldLabel) {
        auto persist = [provider] { return putDatabaseRow(db::toCompanion(provider)); };
        optimistic(std::move(next), std::move(persist), "ClashProviders.put");
        return;
    }
    // The shared pointer is captured by the database step, so the profiles notifier exists for as
    // long as that step may need it.
    std::shared_ptr<Profiles> profiles = ref().container().notifierPtr(profilesProvider);
    const RenameMap renames{{*oldLabel, provider.label}};
    const db::Query<std::int64_t> customIds = db::database().profilesDao().customIds();
    // Runs inside the transaction of Profiles::rewriteCustom, so the rules, the provider row and
    // the overrides are stored together or not at all.
    auto compute = [customIds, renames, provider, from = *oldLabel](db::Connection& c) {
        const std::vector<std::int64_t> ids = customIds.fetch(c);
        db::RulesDao::renameRuleProviderIn(c, ids, provider.label, from);
        db::put(c, db::toCompanion(provider));
        Profiles::RewriteMap rewrites;
        // Every custom profile gets a rewriting, whether it uses the provider or not; runRewrite
        // compares the results and writes only those that differ. The renames are captured by
        // value because the map outlives this call.
        for (std::int64_t id : ids)
            rewrites[id] = [renames](const Profile& p) {
                Profile copy = p;
                copy.overrides = renamedRuleSets(p.overrides, renames);
                return copy;
            };
        return rewrites;
    };
    // Both lists count a pending write here, this one through optimistic and the profiles through
    // rewriteCustom. A failure passes through both and rolls back the provider list.
    auto persist = [profiles, compute] { return profiles->rewriteCustom(compute); };
    optimistic(std::move(next), std::move(persist), "ClashProviders.put");
}

db::Query<ClashProvider> ClashProviders::tableQuery() const {
    return db::database().clashProvidersDao().query();
}

void Scripts::put(Script script) {
    // There is no chain here: the step stores the script it was given, not the latest one in the
    // list as the profile writes do.
    auto persist = [script] { return putDatabaseRow(db::toCompanion(script)); };
    optimistic(putListItemById(list(), script), std::move(persist), "Scripts.put");
}
db::Query<Script> Scripts::tableQuery() const {
    return db::database().scriptsDao().query();
}

void IconSets::put(IconSet set) {
    auto persist = [set] { return putDatabaseRow(db::toCompanion(set)); };
    optimistic(putListItemById(list(), set), std::move(persist), "IconSets.put");
}
db::Query<IconSet> IconSets::tableQuery() const {
    return db::database().iconSetsDao().query();
}

db::Query<MitmModule> MitmModules::tableQuery() const {
    return db::database().mitmModulesDao().query();
}

db::Query<Rule> GlobalRules::tableQuery() const {
    return db::database().rulesDao().queryGlobalRules();
}

// Defines the providers from the table in the header, so a new list is registered there. A new
// element type also needs the two template instantiations above.
ORBELLE_DATABASE_NOTIFIERS(ORBELLE_DEFINE_NOTIFIER_PROVIDER)

} // namespace orbelle
