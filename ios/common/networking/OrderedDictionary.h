#pragma once
// A mutable dictionary that remembers the order in which keys were first added:
// the container the app fills with request parameters. The HTTP client's
// encoders sort parameter names, so this order shapes only the text form and
// enumeration, never the wire.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Value.h"
#include "net/HttpTypes.h"

namespace dravo {

class OrderedDictionary {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    OrderedDictionary() : OrderedDictionary(0) {}
    explicit OrderedDictionary(std::size_t capacity);

    // A mutable copy (the copy of a mutable container stays mutable).
    OrderedDictionary copy() const { return *this; }

    // A new key goes to the end; an existing key keeps its place and takes the value.
    void setObject(fnd::Value value, const std::string& key);
    void removeObjectForKey(std::string_view key);
    std::size_t count() const { return array_.size(); }
    // Absent when the key is not there.
    const fnd::Value& objectForKey(std::string_view key) const;
    const fnd::Value& operator[](std::string_view key) const { return objectForKey(key); }

    // The keys in order, and in reverse order.
    std::vector<std::string> keyEnumerator() const { return array_; }
    std::vector<std::string> reverseKeyEnumerator() const { return {array_.rbegin(), array_.rend()}; }
    // Enumerating the dictionary itself walks its keys in order.
    const_iterator begin() const { return array_.begin(); }
    const_iterator end() const { return array_.end(); }

    // Takes an existing key out first, then puts the key at `index` of what is
    // left (0 to count()). An index beyond that changes nothing and gives false:
    // the key must not lose its value because the place asked for does not exist.
    bool insertObject(fnd::Value value, const std::string& key, std::size_t index);
    // Nothing when the index is not below count().
    std::optional<std::string> keyAtIndex(std::size_t index) const;

    // The text form at an indent level of four spaces per level: "{", one
    // "key = value;" line per key in order, "}", each line ending in a line feed.
    // Strings stand as they are; collections write their own text form at the
    // same level. The locale does not change the text of the values held here.
    std::string descriptionWithLocale(const std::optional<std::string>& locale, long level) const;
    std::string description() const { return descriptionWithLocale(std::nullopt, 0); }

    // Usable wherever a dictionary or a parameter list is expected.
    const fnd::Dictionary& dictionary() const { return dictionary_; }
    const std::vector<std::string>& array() const { return array_; }
    net::Parameters parameters() const;
    operator net::Parameters() const { return parameters(); }  // NOLINT: a parameter list
    fnd::Value value() const { return fnd::Value(dictionary_); }

private:
    fnd::Dictionary dictionary_;
    std::vector<std::string> array_;
};

}  // namespace dravo
