/*
 * Turns a Coding object into tagged JSON and back. Archiving asks ArchiveAccess for the root's
 * record ($class plus the fields its encodeWithCoder wrote), adds the archiver name and version,
 * and encodes the result. Unarchiving checks both header values, builds the object with the
 * factory registered for its class, and lets it read a KeyedUnarchiver that holds the record's
 * fields. Nested Coding fields take the same record path at every depth.
 */
#include "foundation/KeyedArchiver.h"

#include <map>
#include <mutex>

#include "foundation/TaggedValue.h"

// Archive layout: the tagged JSON form of Value (TaggedValue.h) of one dictionary
//   { "$archiver": "DravoKeyedArchive", "$version": 1,
//     "$class": "<root class name>", "$fields": { "<key>": <value>, ... } }
// A nested object is a field holding { "$class": "<name>", "$fields": { ... } }.

namespace fnd {

namespace {
constexpr const char* kArchiverName = "DravoKeyedArchive";
constexpr long long kVersion = 1;

std::mutex registryLock;
// The map is built on first use, so registerClass calls from static initialisers in other files
// find it already constructed.
std::map<std::string, KeyedUnarchiver::Factory>& registry() {
    static std::map<std::string, KeyedUnarchiver::Factory> factories;
    return factories;
}

// Returns a copy, so the lock is released before the factory runs; an empty Factory stands for an
// unregistered class.
KeyedUnarchiver::Factory factoryFor(const std::string& name) {
    std::lock_guard<std::mutex> lock(registryLock);
    auto it = registry().find(name);
    return it == registry().end() ? KeyedUnarchiver::Factory() : it->second;
}
}  // namespace

struct ArchiveAccess {
    static Dictionary& fields(KeyedArchiver& a) { return a.fields_; }
    static Dictionary& fields(KeyedUnarchiver& u) { return u.fields_; }
    static const Dictionary& fields(const KeyedUnarchiver& u) { return u.fields_; }

    static Value objectRecord(const Coding& object) {
        KeyedArchiver nested;
        object.encodeWithCoder(nested);
        return Value(Dictionary{{"$class", Value(object.archiveClassName())}, {"$fields", Value(nested.fields_)}});
    }

    static std::shared_ptr<Coding> objectFromRecord(const Value& record) {
        const Value& name = record["$class"];
        const Dictionary* fields = record["$fields"].asDictionary();
        // A record missing either key, an unregistered class name, or a factory that returns null
        // all give nullptr rather than a half-built object.
        if (!name.isString() || !fields) return nullptr;
        auto factory = factoryFor(name.stringValue());
        if (!factory) return nullptr;
        auto object = factory();
        if (!object) return nullptr;
        KeyedUnarchiver coder;
        coder.fields_ = *fields;
        object->initWithCoder(coder);
        return object;
    }
};

Data KeyedArchiver::archivedDataWithRootObject(const Coding& root) {
    Value record = ArchiveAccess::objectRecord(root);
    Dictionary doc = *record.asDictionary();
    doc["$archiver"] = Value(kArchiverName);
    doc["$version"] = Value(kVersion);
    return Data::fromString(tagged::encode(Value(std::move(doc))));
}

void KeyedArchiver::encodeObject(const Value& value, const std::string& key) {
    // Encoding an absent value removes the key, so decodeObjectForKey then gives absent and
    // containsValueForKey gives false.
    if (value.isAbsent()) {
        fields_.erase(key);
        return;
    }
    fields_[key] = value;
}

void KeyedArchiver::encodeObject(const Coding& object, const std::string& key) {
    fields_[key] = ArchiveAccess::objectRecord(object);
}

void KeyedUnarchiver::registerClass(const std::string& className, Factory factory) {
    std::lock_guard<std::mutex> lock(registryLock);
    registry()[className] = std::move(factory);
}

std::shared_ptr<Coding> KeyedUnarchiver::unarchiveObjectWithData(const Data& data) {
    if (data.empty()) return nullptr;
    auto doc = tagged::decode(data.toString());
    if (!doc || !doc->isDictionary()) return nullptr;
    // Data without this archiver name and version 1 is rejected before any class is looked up.
    if ((*doc)["$archiver"].stringValue() != kArchiverName) return nullptr;
    if ((*doc)["$version"].integerValue() != kVersion) return nullptr;
    return ArchiveAccess::objectFromRecord(*doc);
}

Value KeyedUnarchiver::decodeObjectForKey(const std::string& key) const {
    auto it = fields_.find(key);
    return it == fields_.end() ? Value() : it->second;
}

std::shared_ptr<Coding> KeyedUnarchiver::decodeCodingForKey(const std::string& key) const {
    // The field is read with the same record rules as the root, so it suits fields written by the
    // Coding overload of encodeObject.
    return ArchiveAccess::objectFromRecord(decodeObjectForKey(key));
}

bool KeyedUnarchiver::containsValueForKey(const std::string& key) const { return fields_.count(key) != 0; }

}  // namespace fnd
