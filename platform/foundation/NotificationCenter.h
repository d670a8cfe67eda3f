#pragma once
// Named notifications (NSNotificationCenter). Posting delivers synchronously on
// the posting thread, to observers in the order they were added. Thread-safe:
// handlers run without any lock held, so they may post, add and remove. An
// observer removed while a post is under way is not called after its removal;
// one added during a post first hears the next one. The default centre is a
// shared instance: Singletons::resetAll() removes all of its observers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace fnd {

struct Notification {
    std::string name;
    std::shared_ptr<Object> object;  // may be null
    Dictionary userInfo;
};

using ObserverToken = std::uint64_t;

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    // Observes `name` (every name when empty). With an object filter, only
    // notifications posted with that same object are delivered; the filter does
    // not keep the object alive.
    using Handler = std::function<void(const Notification&)>;
    ObserverToken addObserver(const std::string& name, const Object* object, Handler handler);
    // The observer is removed by itself once `owner` is gone.
    ObserverToken addObserver(std::weak_ptr<const void> owner, const std::string& name, const Object* object,
                              Handler handler);
    void removeObserver(ObserverToken token);

    void post(const std::string& name, std::shared_ptr<Object> object = nullptr, Dictionary userInfo = {});
    void post(const Notification& note);

    std::size_t observerCount(const std::string& name) const;

    NotificationCenter();
    ~NotificationCenter();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Observers that go away with their holder: a controller keeps one of these and
// every observer it added is removed in its destructor.
class ObserverSet {
public:
    ObserverSet() = default;
    ObserverSet(const ObserverSet&) = delete;
    ObserverSet& operator=(const ObserverSet&) = delete;
    ~ObserverSet() { removeAll(); }

    void add(NotificationCenter& center, const std::string& name, NotificationCenter::Handler handler,
             const Object* object = nullptr);
    void removeAll();
    bool empty() const { return tokens_.empty(); }

private:
    std::vector<std::pair<NotificationCenter*, ObserverToken>> tokens_;
};

}  // namespace fnd
