#pragma once
// Small persistent state (NSUserDefaults): one Value per key, kept in
// Library/Preferences/<file> under the app's home folder, readable only by the
// user (mode 0600). Every change is written through at once; synchronize()
// writes again and reports whether the file could be written. A corrupt or
// unreadable file reads as empty, an unreadable entry as missing; both are
// logged. Thread-safe.
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace fnd {

class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();

    Value objectForKey(const std::string& key) const;  // absent when not set
    void setObject(const Value& value, const std::string& key);  // an absent/null value removes the key
    void removeObjectForKey(const std::string& key);

    std::optional<std::string> stringForKey(const std::string& key) const;  // strings and numbers as text
    std::optional<Data> dataForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    long integerForKey(const std::string& key) const;
    void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
    void setInteger(long value, const std::string& key) { setObject(Value(value), key); }

    Dictionary dictionaryRepresentation() const;

    // Writes the file; false (and a log line) when it cannot be written.
    bool synchronize();

    // Path of the backing file.
    std::string filePath() const;

    UserDefaults();
    ~UserDefaults();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
