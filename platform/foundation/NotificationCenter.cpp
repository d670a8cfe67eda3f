/*
 * Lets code observe named notifications, optionally filtered by sender object and tied to an
 * owner's lifetime, and calls the handlers synchronously on the posting thread. Observers are
 * Entry records in Impl under one mutex, each with a shared handler and a shared alive flag. post
 * copies the matching handlers under the lock and calls them after releasing it, so handlers may
 * add or remove observers. Entries whose owner or tracked object has died are pruned on add and
 * post and destroyed outside the lock. ObserverSet keeps tokens so that a group can be removed
 * together.
 */
#include "foundation/NotificationCenter.h"

#include <atomic>
#include <mutex>

#include "foundation/Singletons.h"

namespace fnd {
namespace {

struct Entry {
    ObserverToken token = 0;
    std::string name;  // empty: every name
    // The object filter, compared by identity. When the object lives in a
    // shared_ptr, the weak reference tells a new object at the same address
    // apart from the one observed.
    const Object* object = nullptr;
    std::weak_ptr<const Object> objectWeak;
    bool objectTracked = false;
    // Set only by the owner overload of addObserver; hasOwner tells "no owner" apart from an owner
    // that has since expired.
    std::weak_ptr<const void> owner;
    bool hasOwner = false;
    std::shared_ptr<const NotificationCenter::Handler> handler;
    // Shared with post's copies, so an observer removed after matching but before its call is
    // skipped.
    std::shared_ptr<std::atomic<bool>> alive;

    // An observer that can never be called again.
    bool gone() const { return (hasOwner && owner.expired()) || (objectTracked && objectWeak.expired()); }
    bool matches(const Notification& note) const {
        if (!name.empty() && name != note.name) return false;
        if (!object) return true;
        if (note.object.get() != object) return false;
        // A tracked object that has died no longer matches, even if the posted object now occupies
        // its address.
        return !objectTracked || !objectWeak.expired();
    }
};

}  // namespace

struct NotificationCenter::Impl {
    mutable std::mutex m;
    std::vector<Entry> entries;
    ObserverToken lastToken = 0;

    // Takes out the observers that can never be called again; the caller
    // destroys them once the lock is released (a handler's captures may remove
    // observers from their destructors).
    void prune(std::vector<Entry>& out) {
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->gone()) {
                it->alive->store(false);
                out.push_back(std::move(*it));
                it = entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    ObserverToken add(Entry e) {
        std::vector<Entry> dropped;
        std::lock_guard<std::mutex> lk(m);
        prune(dropped);
        // Tokens start at 1 and only grow, so 0 stays free to mean that nothing was added.
        e.token = ++lastToken;
        e.alive = std::make_shared<std::atomic<bool>>(true);
        entries.push_back(std::move(e));
        return lastToken;
    }

    void removeAll() {
        // Declared before the lock guard, so the removed entries are destroyed only after the
        // mutex is released.
        std::vector<Entry> dropped;
        std::lock_guard<std::mutex> lk(m);
        for (auto& e : entries) e.alive->store(false);
        dropped.swap(entries);
    }
};

NotificationCenter::NotificationCenter() : impl_(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed, so that observer sets that outlive a reset, or static
    // objects at exit, can still remove themselves.
    static NotificationCenter* center = [] {
        auto* c = new NotificationCenter;
        // A reset empties the center but keeps the object, so existing references stay usable.
        Singletons::registerReset([c] { c->impl_->removeAll(); });
        return c;
    }();
    return *center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, const Object* object, Handler handler) {
    if (!handler) return 0;
    Entry e;
    e.name = name;
    e.object = object;
    if (object) {
        e.objectWeak = object->weak_from_this();
        // weak_from_this is expired for an object not owned by a shared_ptr, so such an object is
        // compared by address only.
        e.objectTracked = !e.objectWeak.expired();
    }
    e.handler = std::make_shared<const Handler>(std::move(handler));
    return impl_->add(std::move(e));
}

ObserverToken NotificationCenter::addObserver(std::weak_ptr<const void> owner, const std::string& name,
                                              const Object* object, Handler handler) {
    // An owner already gone registers nothing and returns 0, the same as a missing handler.
    if (!handler || owner.expired()) return 0;
    Entry e;
    e.name = name;
    e.object = object;
    if (object) {
        e.objectWeak = object->weak_from_this();
        e.objectTracked = !e.objectWeak.expired();
    }
    e.owner = std::move(owner);
    e.hasOwner = true;
    e.handler = std::make_shared<const Handler>(std::move(handler));
    return impl_->add(std::move(e));
}

void NotificationCenter::removeObserver(ObserverToken token) {
    if (token == 0) return;
    std::vector<Entry> dropped;
    std::lock_guard<std::mutex> lk(impl_->m);
    auto& entries = impl_->entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->token == token) {
            it->alive->store(false);
            dropped.push_back(std::move(*it));
            // Tokens are unique, so one erase is enough; an unknown token changes nothing.
            entries.erase(it);
            break;
        }
    }
}

void NotificationCenter::post(const std::string& name, std::shared_ptr<Object> object, Dictionary userInfo) {
    post(Notification{name, std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& note) {
    struct Match {
        std::shared_ptr<const Handler> handler;
        std::shared_ptr<std::atomic<bool>> alive;
        std::weak_ptr<const void> owner;
        bool hasOwner;
    };
    std::vector<Match> matches;
    {
        std::vector<Entry> dropped;
        std::lock_guard<std::mutex> lk(impl_->m);
        impl_->prune(dropped);
        for (const Entry& e : impl_->entries) {
            if (e.matches(note)) matches.push_back({e.handler, e.alive, e.owner, e.hasOwner});
        }
    }
    for (const Match& match : matches) {
        // Skips a handler that an earlier handler of this same post removed.
        if (!match.alive->load()) continue;
        // The owner stays alive while its handler runs.
        std::shared_ptr<const void> owner;
        // An owner that expired after matching skips its handler.
        if (match.hasOwner && !(owner = match.owner.lock())) continue;
        (*match.handler)(note);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard<std::mutex> lk(impl_->m);
    std::size_t n = 0;
    for (const Entry& e : impl_->entries) {
        // Counts exact-name entries only, so for a non-empty name, observers of every name are not
        // included.
        if (e.name == name && !e.gone()) ++n;
    }
    return n;
}

void ObserverSet::add(NotificationCenter& center, const std::string& name, NotificationCenter::Handler handler,
                      const Object* object) {
    const ObserverToken token = center.addObserver(name, object, std::move(handler));
    // A 0 token (no handler) is not kept.
    if (token) tokens_.emplace_back(&center, token);
}

void ObserverSet::removeAll() {
    // Takes the tokens out first, so the set is already empty while the removals run.
    auto tokens = std::move(tokens_);
    tokens_.clear();
    for (auto& [center, token] : tokens) center->removeObserver(token);
}

}  // namespace fnd
