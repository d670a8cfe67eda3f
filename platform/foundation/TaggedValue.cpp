#include "foundation/TaggedValue.h"

#include <nlohmann/json.hpp>

#include "foundation/Base64.h"

namespace fnd::tagged {

namespace {
using json = nlohmann::json;

json toTagged(const Value& v) {
    switch (v.type()) {
        case Value::Type::Absent:
        case Value::Type::Object:
        case Value::Type::Null: return json::array({"n"});
        case Value::Type::Bool: return json::array({"b", v.boolValue()});
        case Value::Type::Integer: return json::array({"i", v.integerValue()});
        case Value::Type::Double: return json::array({"d", v.doubleValue()});
        case Value::Type::String: return json::array({"s", *v.asString()});
        case Value::Type::Data: return json::array({"x", base64::encode(*v.asData())});
        case Value::Type::Array: {
            json items = json::array();
            for (const auto& item : *v.asArray()) items.push_back(toTagged(item));
            return json::array({"a", items});
        }
        case Value::Type::Dictionary: {
            json members = json::object();
            for (const auto& [key, item] : *v.asDictionary()) {
                if (item.isAbsent() || item.type() == Value::Type::Object) continue;
                members[key] = toTagged(item);
            }
            return json::array({"o", members});
        }
    }
    return json::array({"n"});
}

std::optional<Value> fromTagged(const json& j) {
    if (!j.is_array() || j.empty() || !j[0].is_string()) return std::nullopt;
    const std::string tag = j[0].get<std::string>();
    if (tag == "n") return Value::null();
    if (j.size() != 2) return std::nullopt;
    const json& body = j[1];
    if (tag == "b" && body.is_boolean()) return Value(body.get<bool>());
    if (tag == "i" && body.is_number_integer()) return Value(body.get<long long>());
    if (tag == "d" && body.is_number()) return Value(body.get<double>());
    if (tag == "s" && body.is_string()) return Value(body.get<std::string>());
    if (tag == "x" && body.is_string()) {
        auto data = base64::decode(body.get<std::string>());
        if (!data) return std::nullopt;
        return Value(std::move(*data));
    }
    if (tag == "a" && body.is_array()) {
        Array items;
        for (const auto& item : body) {
            auto v = fromTagged(item);
            if (!v) return std::nullopt;
            items.push_back(std::move(*v));
        }
        return Value(std::move(items));
    }
    if (tag == "o" && body.is_object()) {
        Dictionary members;
        for (auto it = body.begin(); it != body.end(); ++it) {
            auto v = fromTagged(it.value());
            if (!v) return std::nullopt;
            members[it.key()] = std::move(*v);
        }
        return Value(std::move(members));
    }
    return std::nullopt;
}
}  // namespace

std::string encode(const Value& value) { return toTagged(value).dump(-1, ' ', false, json::error_handler_t::replace); }

std::optional<Value> decode(const std::string& text) {
    try {
        json j = json::parse(text);
        return fromTagged(j);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace fnd::tagged
