#pragma once
// JSON dictionaries to model objects by matching keys: a model class names its
// properties once (the JSON key equals the property name), and the mapper
// fills a new object from each dictionary. Keys the model does not name are
// ignored; names the JSON lacks leave the property as it was.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Value.h"
#include "services/CallRecord.h"

namespace svc {

template <class T> class JsonObjectMapper {
public:
    using Setter = std::function<void(T&, const fnd::Value&)>;

    // Any value as it came.
    JsonObjectMapper& value(std::string key, fnd::Value T::*member) {
        setters_.emplace_back(std::move(key), [member](T& o, const fnd::Value& v) { o.*member = v; });
        return *this;
    }
    // A text property: strings as they are, numbers and booleans in their text
    // form; null leaves it empty.
    JsonObjectMapper& string(std::string key, std::string T::*member) {
        setters_.emplace_back(std::move(key), [member](T& o, const fnd::Value& v) {
            if (v.isNil()) o.*member = std::string();
            else if (const auto* s = v.asString()) o.*member = *s;
            else if (v.isNumber()) o.*member = v.description();
        });
        return *this;
    }
    JsonObjectMapper& property(std::string key, Setter setter) {
        setters_.emplace_back(std::move(key), std::move(setter));
        return *this;
    }

    // Nothing when the value is not a dictionary.
    std::shared_ptr<T> objectWithKeyValues(const fnd::Value& keyValues) const {
        record("objectWithKeyValues", keyValues);
        return map(keyValues);
    }
    // One object per dictionary, in order; other elements are skipped.
    std::vector<std::shared_ptr<T>> objectArrayWithKeyValuesArray(const fnd::Value& array) const {
        record("objectArrayWithKeyValuesArray", array);
        std::vector<std::shared_ptr<T>> out;
        if (const auto* items = array.asArray())
            for (const auto& item : *items)
                if (auto o = map(item)) out.push_back(std::move(o));
        return out;
    }

private:
    // The answer is copied into the record only while a test records: a list
    // answer can be large.
    static void record(const char* method, const fnd::Value& argument) {
        auto& calls = CallRecord::shared();
        if (calls.isRecording()) calls.add("JsonObjectMapper", method, {argument});
    }

    std::shared_ptr<T> map(const fnd::Value& keyValues) const {
        const auto* d = keyValues.asDictionary();
        if (!d) return nullptr;
        auto object = std::make_shared<T>();
        for (const auto& [key, setter] : setters_) {
            auto it = d->find(key);
            if (it != d->end()) setter(*object, it->second);
        }
        return object;
    }

    std::vector<std::pair<std::string, Setter>> setters_;
};

}  // namespace svc
