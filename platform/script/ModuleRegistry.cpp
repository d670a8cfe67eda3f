/*
 * Keeps a process-wide list of module classes behind one mutex. registerModule checks that a class
 * has a name and can make an instance, then filters out unusable exports. It appends the class
 * unless a module with that name is already registered. modules() hands out a snapshot of the
 * list.
 */
#include "script/ModuleRegistry.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "foundation/Log.h"

namespace script {

namespace {
std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}
std::vector<ModuleClass>& registry() {
    static std::vector<ModuleClass> classes;
    return classes;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

// Without a script name it takes the signature's first word: leading blanks are skipped and the
// word ends at the first colon, parenthesis or blank, so "  send:(id)x" gives "send".
std::string ExportRecord::name() const {
    if (!scriptName.empty()) return scriptName;
    auto begin = std::find_if_not(signature.begin(), signature.end(), isBlank);
    auto end = std::find_if(begin, signature.end(), [](char c) { return c == ':' || c == '(' || isBlank(c); });
    return std::string(begin, end);
}

// Each colon counts as one argument, so "send:to:" counts 2.
std::size_t ExportRecord::signatureArgumentCount() const {
    return static_cast<std::size_t>(std::count(signature.begin(), signature.end(), ':'));
}

bool ModuleRegistry::registerModule(ModuleClass moduleClass) {
    const std::string name = moduleClass.name();
    if (moduleClass.className.empty() || name.empty()) {
        fnd::log("Script modules: a module class without a name was not registered");
        return false;
    }
    if (!moduleClass.instance) {
        fnd::log("Script modules: " + name + " cannot make an instance and was not registered");
        return false;
    }
    // Exports are filtered before the lock is taken; a rejected export is logged and dropped but
    // does not stop the module from being registered.
    std::vector<ExportRecord> kept;
    std::set<std::string, std::less<>> names;
    for (auto& record : moduleClass.exports) {
        const std::string method = record.name();
        if (method.empty() || !record.invoke) {
            fnd::log("Script modules: " + name + " exports a method without a name (\"" + record.signature + "\")");
            continue;
        }
        if (record.signatureArgumentCount() != record.argumentCount) {
            fnd::log("Script modules: " + name + "." + method + " declares " +
                     std::to_string(record.signatureArgumentCount()) + " arguments but takes " +
                     std::to_string(record.argumentCount) + "; not exported");
            continue;
        }
        // insert reports false for a name already seen, so the earliest export under a name wins.
        if (!names.insert(method).second) {
            fnd::log("Script modules: " + name + "." + method + " is exported twice; the first one is kept");
            continue;
        }
        kept.push_back(std::move(record));
    }
    moduleClass.exports = std::move(kept);

    // The duplicate check and the append happen under one lock, so two concurrent registrations of
    // the same name cannot both succeed.
    std::lock_guard<std::mutex> lock(registryLock());
    auto& classes = registry();
    if (std::any_of(classes.begin(), classes.end(), [&](const ModuleClass& c) { return c.name() == name; })) {
        fnd::log("Script modules: a module named " + name + " is already registered");
        return false;
    }
    classes.push_back(std::move(moduleClass));
    return true;
}

std::vector<ModuleClass> ModuleRegistry::modules() {
    std::lock_guard<std::mutex> lock(registryLock());
    // Returns a copy, so callers can iterate without holding the lock while other threads
    // register.
    return registry();
}

}  // namespace script
