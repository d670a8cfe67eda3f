/*
 * Keeps a key-to-Value dictionary in memory behind one mutex, filled once from a tagged file when
 * the instance is constructed and written whole after every change that alters it. Reads copy
 * values out under the lock, and the typed getters all go through objectForKey. The backing file
 * sits in a Preferences folder under the library directory. Impl's save expects its caller to hold
 * the lock.
 */
#include "foundation/UserDefaults.h"

#include <mutex>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/TaggedValue.h"

namespace fnd {

// The file holds one tagged dictionary (see TaggedValue.h). Every change is
// written through at once, so nothing set is lost if the app is killed.
struct UserDefaults::Impl {
    mutable std::mutex lock;
    std::string path;
    Dictionary values;

    // A missing file leaves the values empty.
    void load() {
        auto data = files::read(path);
        if (!data) return;
        // Entry by entry, so that one value this build cannot read (written by
        // another, or damaged) does not cost the login and every other setting.
        std::vector<std::string> unreadable;
        auto decoded = tagged::decodeMembers(data->toString(), &unreadable);
        if (!decoded) {
            log("UserDefaults: ignoring unreadable preferences file " + path);
            return;
        }
        for (const auto& key : unreadable) log("UserDefaults: dropping unreadable preferences entry \"" + key + "\"");
        // Values are replaced only when the file decoded as a dictionary; entries that failed are
        // simply absent.
        values = std::move(*decoded);
    }

    // Encodes the whole dictionary each time and writes it readable only by the owner.
    bool save() const {
        if (!files::write(path, tagged::encode(Value(values)), 0600)) {
            log("UserDefaults: cannot save preferences to " + path);
            return false;
        }
        return true;
    }
};

UserDefaults& UserDefaults::standardUserDefaults() {
    static Shared<UserDefaults> instance;
    return instance.get();
}

UserDefaults::UserDefaults() : impl_(std::make_unique<Impl>()) {
    impl_->path = paths::join(paths::join(paths::library(), "Preferences"), "dravo.defaults");
    impl_->load();
}

UserDefaults::~UserDefaults() = default;

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(impl_->lock);
    auto it = impl_->values.find(key);
    return it == impl_->values.end() ? Value() : it->second;
}

void UserDefaults::setObject(const Value& value, const std::string& key) {
    std::lock_guard<std::mutex> lock(impl_->lock);
    // Null, absent and Object values remove the key; if nothing was there, no write happens.
    if (value.isNil() || value.type() == Value::Type::Object) {
        if (impl_->values.erase(key) == 0) return;
    } else {
        impl_->values[key] = value;
    }
    // A failed write is only logged; the change stays in memory.
    impl_->save();
}

void UserDefaults::removeObjectForKey(const std::string& key) { setObject(Value(), key); }

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isString()) return v.stringValue();
    // Numbers come back as their description text.
    if (v.isNumber()) return v.description();
    return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (const Data* d = v.asData()) return *d;
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }

long UserDefaults::integerForKey(const std::string& key) const {
    return static_cast<long>(objectForKey(key).integerValue());
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(impl_->lock);
    // A copy, so later changes do not show through.
    return impl_->values;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(impl_->lock);
    return impl_->save();
}

std::string UserDefaults::filePath() const { return impl_->path; }

}  // namespace fnd
