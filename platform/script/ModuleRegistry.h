#pragma once
// The process-wide list of native modules the script can call.
//
// A module class registers once, usually from a static initialiser in its own
// .cpp (the class "registers itself when it is loaded"):
//
//   static const bool registered = script::ModuleRegistry::registerModule(
//       script::moduleClass<InteractiveManager>(
//           "InteractiveManager", "",            // module name; empty: the class name
//           {script::exportMethod("", "changeUserNickName:(NSString *)nickName",
//                                 &InteractiveManager::changeUserNickName),
//            script::exportMethod("", "getLoginPassAndRand:(NSString *)passWord callback:(ScriptCallback)callback",
//                                 &InteractiveManager::getLoginPassAndRand)},
//           [] { return InteractiveManager::sharedPtr(); }));   // optional shared instance
//
// A static initialiser runs only when the linker keeps its object file: a class
// nothing else refers to must be referred to (or registered explicitly) by the
// program that wants it.
//
// Each export record is (script name, signature). The signature is the selector
// with its argument types, as in "loginCallWithUserName:(NSString *)userName
// andHeadUrl:(NSString *)headUrl ..."; it has one colon per argument. An empty
// script name means the selector's first part, up to the first colon
// ("loginCallWithUserName"; "loginoutCall" for a method without arguments).
//
// Arguments arrive as fnd::Value (functions as callbacks, see Callback.h) and
// are converted to the method's parameter types: std::string (a string as it
// is, numbers and booleans in their text form, anything else empty),
// std::optional<std::string> (nothing for null and undefined), bool, int, long,
// double (the platform's number rules), fnd::Value, fnd::Array, fnd::Dictionary
// (empty for any other type) and script::Callback (empty unless a function).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Value.h"
#include "script/BridgeModule.h"
#include "script/Callback.h"

namespace script {

using MethodInvoker = std::function<void(BridgeModule& module, const fnd::Array& args)>;

struct ExportRecord {
    std::string scriptName;  // empty: the selector's first part
    std::string signature;
    std::size_t argumentCount = 0;  // of the native method
    MethodInvoker invoke;

    // The name the script calls the method by.
    std::string name() const;
    // The number of arguments the signature declares (its colons).
    std::size_t signatureArgumentCount() const;
};

struct ModuleClass {
    std::string className;
    std::string moduleName;  // empty: the class name
    std::vector<ExportRecord> exports;
    // The module instance for a starting runtime: a new one, or the class's shared one.
    std::function<std::shared_ptr<BridgeModule>()> instance;

    std::string name() const { return moduleName.empty() ? className : moduleName; }
};

class ModuleRegistry {
public:
    // Adds a module class. Refused (false, logged) when the class has no name, its
    // module name is taken, or it cannot make an instance. An export whose
    // signature does not match the method's argument count, or whose script name
    // repeats an earlier one, is left out and logged. Thread-safe.
    static bool registerModule(ModuleClass moduleClass);
    // The registered classes, in registration order.
    static std::vector<ModuleClass> modules();
};

// Argument conversion from a script value to a parameter type.
template <class T> struct ArgumentConverter;
template <> struct ArgumentConverter<fnd::Value> {
    static fnd::Value from(const fnd::Value& v) { return v; }
};
template <> struct ArgumentConverter<std::string> {
    static std::string from(const fnd::Value& v) {
        if (v.isString()) return *v.asString();
        if (v.isNumber()) return v.description();
        return {};
    }
};
template <> struct ArgumentConverter<std::optional<std::string>> {
    static std::optional<std::string> from(const fnd::Value& v) {
        if (v.isNil()) return std::nullopt;
        return ArgumentConverter<std::string>::from(v);
    }
};
template <> struct ArgumentConverter<bool> {
    static bool from(const fnd::Value& v) { return v.boolValue(); }
};
template <> struct ArgumentConverter<int> {
    static int from(const fnd::Value& v) { return static_cast<int>(v.integerValue()); }
};
template <> struct ArgumentConverter<long> {
    static long from(const fnd::Value& v) { return static_cast<long>(v.integerValue()); }
};
template <> struct ArgumentConverter<double> {
    static double from(const fnd::Value& v) { return v.doubleValue(); }
};
template <> struct ArgumentConverter<fnd::Array> {
    static fnd::Array from(const fnd::Value& v) { return v.asArray() ? *v.asArray() : fnd::Array{}; }
};
template <> struct ArgumentConverter<fnd::Dictionary> {
    static fnd::Dictionary from(const fnd::Value& v) { return v.asDictionary() ? *v.asDictionary() : fnd::Dictionary{}; }
};
template <> struct ArgumentConverter<Callback> {
    static Callback from(const fnd::Value& v) { return callbackFromValue(v); }
};

namespace detail {
template <class T, class... Args, std::size_t... I>
void invokeWith(T& self, void (T::*method)(Args...), const fnd::Array& args, std::index_sequence<I...>) {
    static const fnd::Value absent;
    (self.*method)(ArgumentConverter<std::remove_cvref_t<Args>>::from(I < args.size() ? args[I] : absent)...);
}
}  // namespace detail

// An export record for a member function of module class T.
template <class T, class... Args>
ExportRecord exportMethod(std::string scriptName, std::string signature, void (T::*method)(Args...)) {
    ExportRecord record;
    record.scriptName = std::move(scriptName);
    record.signature = std::move(signature);
    record.argumentCount = sizeof...(Args);
    record.invoke = [method](BridgeModule& module, const fnd::Array& args) {
        if (auto* self = dynamic_cast<T*>(&module))
            detail::invokeWith(*self, method, args, std::index_sequence_for<Args...>{});
    };
    return record;
}

// A module class for T. Without `instance`, each runtime makes a new T.
template <class T>
ModuleClass moduleClass(std::string className, std::string moduleName, std::vector<ExportRecord> exports,
                        std::function<std::shared_ptr<T>()> instance = {}) {
    static_assert(std::is_base_of_v<BridgeModule, T>, "a module adopts script::BridgeModule");
    ModuleClass c;
    c.className = std::move(className);
    c.moduleName = std::move(moduleName);
    c.exports = std::move(exports);
    if (instance) {
        c.instance = [instance = std::move(instance)]() -> std::shared_ptr<BridgeModule> { return instance(); };
    } else {
        c.instance = []() -> std::shared_ptr<BridgeModule> {
            if constexpr (std::is_default_constructible_v<T>) return std::make_shared<T>();
            else return nullptr;
        };
    }
    return c;
}

}  // namespace script
