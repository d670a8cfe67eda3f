/*
 * Pairs a key-to-value map with array_, which lists the keys in order. Every change updates both,
 * so array_ holds each key of the map exactly once. Lookups go through the map. Descriptions and
 * parameters walk array_ to keep that order.
 */
#include "common/networking/OrderedDictionary.h"

#include <algorithm>

namespace dravo {

namespace {

// Missing keys get a reference to one static empty Value, so objectForKey can return by reference
// without storing anything.
const fnd::Value& absentValue() {
    static const fnd::Value absent;
    return absent;
}

// Negative levels clamp to zero; level 2 gives 8 spaces.
std::string indentOf(long level) { return std::string(static_cast<std::size_t>(std::max(0L, level)) * 4, ' '); }

std::string textOf(const fnd::Value& value, long level) {
    // Strings are written as they are; other values use their own description at the same level.
    if (const auto* s = value.asString()) return *s;
    return value.description(static_cast<int>(level));
}

}  // namespace

OrderedDictionary::OrderedDictionary(std::size_t capacity) { array_.reserve(capacity); }

void OrderedDictionary::setObject(fnd::Value value, const std::string& key) {
    auto found = dictionary_.find(key);
    // A new key goes to the end; replacing the value of an existing key keeps its position.
    if (found == dictionary_.end()) {
        array_.push_back(key);
        dictionary_.emplace(key, std::move(value));
    } else {
        found->second = std::move(value);
    }
}

void OrderedDictionary::removeObjectForKey(std::string_view key) {
    auto found = dictionary_.find(key);
    if (found == dictionary_.end()) return;
    dictionary_.erase(found);
    // The key was in the map, so by the invariant find locates it in array_.
    array_.erase(std::find(array_.begin(), array_.end(), key));
}

const fnd::Value& OrderedDictionary::objectForKey(std::string_view key) const {
    auto found = dictionary_.find(key);
    return found == dictionary_.end() ? absentValue() : found->second;
}

bool OrderedDictionary::insertObject(fnd::Value value, const std::string& key, std::size_t index) {
    const bool present = dictionary_.find(key) != dictionary_.end();
    // With 3 keys, a new key may go at indices 0 to 3, where 3 appends. An existing key is taken
    // out first, so only 0 to 2 are allowed for it.
    const std::size_t remaining = array_.size() - (present ? 1 : 0);
    // An out-of-range index returns false before anything changes.
    if (index > remaining) return false;
    removeObjectForKey(key);
    array_.insert(array_.begin() + static_cast<std::ptrdiff_t>(index), key);
    dictionary_.emplace(key, std::move(value));
    return true;
}

std::optional<std::string> OrderedDictionary::keyAtIndex(std::size_t index) const {
    if (index >= array_.size()) return std::nullopt;
    return array_[index];
}

// The locale argument is ignored.
std::string OrderedDictionary::descriptionWithLocale(const std::optional<std::string>&, long level) const {
    const std::string indent = indentOf(level);
    std::string out = indent + "{\n";
    for (const auto& key : array_) {
        out += indent;
        out += "    ";
        out += key;
        out += " = ";
        out += textOf(dictionary_.find(key)->second, level);
        out += ";\n";
    }
    out += indent + "}\n";
    return out;
}

net::Parameters OrderedDictionary::parameters() const {
    std::vector<net::Parameters::Item> items;
    items.reserve(array_.size());
    // Items follow array_ order, so the parameters keep the dictionary's key order.
    for (const auto& key : array_) items.emplace_back(key, dictionary_.find(key)->second);
    return net::Parameters(std::move(items));
}

}  // namespace dravo
