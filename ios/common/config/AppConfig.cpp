#include "common/config/AppConfig.h"

#include <fstream>
#include <mutex>
#include <sstream>

#include "foundation/Log.h"
#include "foundation/Singletons.h"
#include "foundation/Value.h"

namespace dravo {

namespace {
struct ConfigHolder {
    AppConfig config;
};
}  // namespace

AppConfig& AppConfig::shared() {
    static fnd::Shared<ConfigHolder> instance;
    return instance.get().config;
}

bool AppConfig::loadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fnd::log("AppConfig: cannot read settings file " + path);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    fnd::Value json = fnd::Value::fromJSON(text.str());
    const fnd::Dictionary* dict = json.asDictionary();
    if (!dict) {
        fnd::log("AppConfig: settings file is not a JSON object: " + path);
        return false;
    }
    for (const auto& [key, value] : *dict) {
        if (value.isNil()) continue;
        values_[key] = value.isString() ? value.stringValue() : value.description();
    }
    return true;
}

std::string AppConfig::get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

bool AppConfig::has(const std::string& key) const { return values_.count(key) != 0; }

void AppConfig::set(const std::string& key, std::string value) { values_[key] = std::move(value); }

void AppConfig::clear() { values_.clear(); }

}  // namespace dravo
