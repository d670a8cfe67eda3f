#pragma once
// Keyed archiving (NSKeyedArchiver / NSKeyedUnarchiver) of objects that adopt
// Coding. The archive format is our own (tagged JSON; its layout is described
// at the top of KeyedArchiver.cpp); the archive names the root class, which must
// be registered with KeyedUnarchiver::registerClass.
// Unreadable data decodes to nothing.
#include <functional>
#include <memory>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace fnd {

class KeyedArchiver;
class KeyedUnarchiver;

class Coding {
public:
    virtual ~Coding() = default;
    // The class name written to the archive; the unarchiver creates this class.
    virtual std::string archiveClassName() const = 0;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    virtual void initWithCoder(const KeyedUnarchiver& coder) = 0;
};

class KeyedArchiver {
public:
    static Data archivedDataWithRootObject(const Coding& root);

    void encodeObject(const Value& value, const std::string& key);
    // A nested object, archived with its class name.
    void encodeObject(const Coding& object, const std::string& key);

private:
    friend struct ArchiveAccess;
    Dictionary fields_;
};

class KeyedUnarchiver {
public:
    using Factory = std::function<std::shared_ptr<Coding>()>;
    // Registers the class an archive names (call once per class, e.g. from a static initialiser).
    static void registerClass(const std::string& className, Factory factory);

    // The root object, or nullptr when the data is not an archive or names an unknown class.
    static std::shared_ptr<Coding> unarchiveObjectWithData(const Data& data);
    template <class T> static std::shared_ptr<T> unarchive(const Data& data) {
        return std::dynamic_pointer_cast<T>(unarchiveObjectWithData(data));
    }

    Value decodeObjectForKey(const std::string& key) const;  // absent when missing
    std::shared_ptr<Coding> decodeCodingForKey(const std::string& key) const;
    bool containsValueForKey(const std::string& key) const;

private:
    friend struct ArchiveAccess;
    Dictionary fields_;
};

}  // namespace fnd
