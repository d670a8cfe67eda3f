#pragma once
// A boxed dictionary (NSDictionary as an object), for the places that carry an
// object rather than a value: a notification's object, an associated value.
#include <memory>
#include <string>

#include "foundation/Object.h"
#include "foundation/Value.h"

namespace fnd {

class DictionaryObject : public Object {
public:
    explicit DictionaryObject(Dictionary dictionary) : dictionary_(std::move(dictionary)) {}
    static std::shared_ptr<DictionaryObject> dictionaryWithDictionary(Dictionary dictionary) {
        return std::make_shared<DictionaryObject>(std::move(dictionary));
    }

    std::string className() const override { return "NSDictionary"; }
    const Dictionary& dictionary() const { return dictionary_; }
    // A member, or an absent value.
    const Value& operator[](std::string_view key) const {
        static const Value absent;
        auto it = dictionary_.find(key);
        return it == dictionary_.end() ? absent : it->second;
    }

private:
    Dictionary dictionary_;
};

}  // namespace fnd
