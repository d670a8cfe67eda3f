/*
 * Runs a script bundle in a JavaScriptCore context on the main thread and connects it to the
 * registered native modules and to view hosts. create attaches one instance per module class, runs
 * the prelude, which installs the script globals and returns the emit, run and viewEvent entry
 * points, and then evaluates the bundle file. Script calls to NativeModules reach native code
 * through host functions, callNative and each module's methodQueue. Script functions passed as
 * arguments become callbacks that are delivered on the main queue and called at most once.
 * runApplication registers a root under an id, and the script's createView makes views under ids
 * that map back to that root.
 */
#include "script/ScriptRuntime.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Utf16.h"
#include "script/ModuleRegistry.h"

namespace script {

namespace {

// Everything the bundle sees is set up here, in script, around a handful of
// native host functions. It returns the entry points native code calls.
constexpr const char* kPrelude = R"JS((function (host, modules) {
  'use strict';
  var slice = Array.prototype.slice;
  var listeners = Object.create(null);
  var components = Object.create(null);
  var viewHandlers = Object.create(null);

  var NativeModules = {};
  modules.forEach(function (module, moduleIndex) {
    var methods = {};
    module.methods.forEach(function (method, methodIndex) {
      methods[method.name] = function () {
        if (arguments.length !== method.argumentCount) {
          throw new TypeError(module.name + '.' + method.name + ' was called with ' + arguments.length +
                              ' arguments but takes ' + method.argumentCount);
        }
        host.call(moduleIndex, methodIndex, slice.call(arguments));
      };
    });
    NativeModules[module.name] = Object.freeze(methods);
  });

  function text(value) { return value === undefined || value === null ? '' : String(value); }

  function viewHandle(id) {
    return {
      text: function () { return host.getText(id); },
      setText: function (value) { host.setText(id, text(value)); }
    };
  }

  function makeRoot(rootId) {
    function add(kind, value, handler) {
      if (handler !== undefined && handler !== null && typeof handler !== 'function') {
        throw new TypeError('the handler of a ' + kind + ' must be a function');
      }
      var id = host.createView(rootId, kind, text(value));
      if (id < 0) return viewHandle(id);
      if (typeof handler === 'function') viewHandlers[id] = handler;
      return viewHandle(id);
    }
    return {
      addLabel: function (value) { return add('label', value, null); },
      addButton: function (title, onPress) { return add('button', title, onPress); },
      addTextField: function (placeholder, onChangeText) { return add('textField', placeholder, onChangeText); }
    };
  }

  globalThis.NativeModules = Object.freeze(NativeModules);
  globalThis.AppRegistry = Object.freeze({
    registerComponent: function (name, component) {
      if (typeof component !== 'function') throw new TypeError('a component must be a function');
      components[String(name)] = component;
    }
  });
  globalThis.NativeAppEventEmitter = Object.freeze({
    addListener: function (name, listener) {
      if (typeof listener !== 'function') throw new TypeError('a listener must be a function');
      var key = String(name);
      var list = listeners[key] || (listeners[key] = []);
      var entry = { listener: listener };
      list.push(entry);
      return {
        remove: function () {
          var at = list.indexOf(entry);
          if (at >= 0) list.splice(at, 1);
        }
      };
    }
  });
  globalThis.console = Object.freeze({
    log: function () { host.log(slice.call(arguments).map(String).join(' ')); }
  });

  return {
    emit: function (name, body) {
      var list = listeners[name];
      if (!list) return;
      list.slice().forEach(function (entry) {
        try { entry.listener(body); } catch (e) { host.reportError(e); }
      });
    },
    run: function (name, props, rootId) {
      var component = components[name];
      if (!component) return false;
      component(makeRoot(rootId), props);
      return true;
    },
    viewEvent: function (id, value) {
      var handler = viewHandlers[id];
      if (!handler) return;
      try { handler(value); } catch (e) { host.reportError(e); }
    }
  };
}))JS";

// A converted value may not hold more than this many values, nor nest deeper:
// a cyclic or huge object from the script must not exhaust the stack or memory.
constexpr std::size_t kMaxConvertedValues = 100'000;
// Depth counts the objects on the current path in toValue and the container nesting in toJS; past
// it a value becomes null.
constexpr int kMaxDepth = 64;

// Owns one JSStringRef made from UTF-8 through UTF-16 and releases it on destruction; copying is
// deleted, so each string is released exactly once.
class JsString {
public:
    explicit JsString(std::string_view utf8) {
        std::u16string units = fnd::utf16::fromUtf8(utf8);
        ref_ = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(units.data()), units.size());
    }
    ~JsString() { JSStringRelease(ref_); }
    JsString(const JsString&) = delete;
    JsString& operator=(const JsString&) = delete;
    JSStringRef get() const { return ref_; }

private:
    JSStringRef ref_;
};

// Reads the string's UTF-16 units in place and converts them; the caller keeps ownership of s and
// must release it.
std::string utf8(JSStringRef s) {
    const JSChar* units = JSStringGetCharactersPtr(s);
    return fnd::utf16::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units), JSStringGetLength(s)));
}

// A script number as a whole number; `fallback` for NaN, infinities and numbers
// out of range, which a plain cast would make undefined behaviour.
long wholeNumber(double d, long fallback) {
    // NaN or 1e300 give the fallback; within range the cast truncates toward zero, so 3.9 gives 3
    // and -3.9 gives -3.
    if (!std::isfinite(d) || d < -9007199254740992.0 || d > 9007199254740992.0) return fallback;
    return static_cast<long>(d);
}

// Tells dispatchHost which entry a host function object stands for; paired with its Impl as the
// object's private data, it lets one class serve all six functions.
enum class HostKind { Call, CreateView, SetText, GetText, ReportError, Log };

// Every runtime's context lives in one process-wide group (one JavaScriptCore
// VM) that is never torn down: tearing a VM down runs the library's own
// shared-pointer releases through the program's copies of those templates,
// which the sanitizers of our builds reject. A released context's objects are
// collected within the shared VM. The class of the host functions is shared too.
JSContextGroupRef sharedGroup() {
    // A function-local static is made once, even with concurrent first calls, and is never
    // released.
    static JSContextGroupRef group = JSContextGroupCreate();
    return group;
}

}  // namespace

// Holds all JavaScriptCore state of one runtime. Work arriving from other threads (callbacks,
// events, releases) is posted to the main queue before it reaches this state; only the release
// list is locked.
struct ScriptRuntime::Impl {
    // The private data of one host function object. hostFunctions owns each one, so the pointer
    // stays valid as long as the Impl.
    struct HostFunction {
        Impl* impl;
        HostKind kind;
    };
    // A module's position in modules is the moduleIndex the prelude passes to host.call, and an
    // export's position in exports is its methodIndex.
    struct AttachedModule {
        std::string name;
        std::shared_ptr<BridgeModule> instance;
        std::vector<ExportRecord> exports;
    };

    // A callback from the script: a protected function in the callback table.
    class JsCallback : public detail::CallbackTarget {
    public:
        // Holds the runtime weakly: a callback kept by a module does not keep the runtime alive,
        // and after the runtime is gone both delivery and destruction do nothing.
        JsCallback(std::weak_ptr<ScriptRuntime> runtime, std::uint64_t id) : runtime_(std::move(runtime)), id_(id) {}
        // When used is set nothing is queued; otherwise the id goes to releaseCallback so the main
        // thread can unprotect the function.
        ~JsCallback() override {
            if (used.load()) return;
            if (auto runtime = runtime_.lock()) runtime->impl().releaseCallback(id_);
        }
        // The arguments move into a main-queue task; invokeCallback there calls the function only
        // if its id is still in the table.
        void deliver(fnd::Array args) override {
            fnd::dispatch::mainQueue().async([runtime = runtime_, id = id_, args = std::move(args)] {
                if (auto r = runtime.lock()) r->impl().invokeCallback(id, args);
            });
        }

    private:
        std::weak_ptr<ScriptRuntime> runtime_;
        std::uint64_t id_;
    };

    ScriptRuntime& owner;
    std::weak_ptr<ScriptRuntime> weakOwner;
    JSGlobalContextRef ctx = nullptr;
    JSClassRef hostClass = nullptr;
    std::vector<std::unique_ptr<HostFunction>> hostFunctions;
    JSObjectRef emitFn = nullptr;
    JSObjectRef runFn = nullptr;
    JSObjectRef viewEventFn = nullptr;

    std::vector<AttachedModule> modules;

    // Protected script functions keyed by callback id. Ids start at 1 and only increase, so an id
    // is never reused within a runtime.
    std::map<std::uint64_t, JSObjectRef> callbacks;
    std::uint64_t nextCallbackId = 1;
    // Guards released and drainScheduled only, because releaseCallback may run on any thread.
    std::mutex releaseLock;
    std::vector<std::uint64_t> released;
    bool drainScheduled = false;

    long nextRootId = 1;
    long nextViewId = 1;
    // Both maps hold roots weakly, while RootView holds its runtime strongly, so there is no
    // cycle, and a destroyed root makes lookups fail.
    std::map<long, std::weak_ptr<ScriptViewHost>> roots;
    std::map<long, std::weak_ptr<ScriptViewHost>> viewRoots;

    // Values left for the top-level conversion in progress; the one-argument toValue resets it.
    std::size_t budget = 0;
    bool budgetExceededLogged = false;

    explicit Impl(ScriptRuntime& o) : owner(o) {}

    // --- values ---------------------------------------------------------------

    JSValueRef property(JSObjectRef object, const char* name) {
        JsString key(name);
        return JSObjectGetProperty(ctx, object, key.get(), nullptr);
    }

    fnd::Value toValue(JSValueRef value) {
        // With a fresh budget an array of 200000 numbers uses 1 for itself and converts its first
        // 99999 items; the loop then stops and the rest is left out.
        budget = kMaxConvertedValues;
        budgetExceededLogged = false;
        std::vector<JSObjectRef> path;
        return toValue(value, path);
    }

    fnd::Value toValue(JSValueRef value, std::vector<JSObjectRef>& path) {
        if (budget == 0) {
            if (!budgetExceededLogged) fnd::log("Script value too large to pass to native code; the rest is left out");
            budgetExceededLogged = true;
            return fnd::Value::null();
        }
        --budget;
        switch (JSValueGetType(ctx, value)) {
        case kJSTypeUndefined:
            return {};
        case kJSTypeNull:
            return fnd::Value::null();
        case kJSTypeBoolean:
            return fnd::Value(JSValueToBoolean(ctx, value));
        case kJSTypeNumber: {
            double d = JSValueToNumber(ctx, value, nullptr);
            // 3 becomes the integer 3; 3.5, 1e300 and NaN stay doubles, as do whole numbers beyond
            // the bound.
            if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0)
                return fnd::Value(static_cast<long long>(d));
            return fnd::Value(d);
        }
        case kJSTypeString: {
            // A failed copy gives an empty string; a successful copy is released once converted.
            JSStringRef s = JSValueToStringCopy(ctx, value, nullptr);
            if (!s) return fnd::Value(std::string());
            std::string text = utf8(s);
            JSStringRelease(s);
            return fnd::Value(std::move(text));
        }
        case kJSTypeObject:
            break;
        default:  // symbols and big integers have no native counterpart
            return {};
        }
        JSObjectRef object = JSValueToObject(ctx, value, nullptr);
        if (!object) return {};
        // Each conversion of a function makes a new callback id and protection, even for the same
        // function seen twice.
        if (JSObjectIsFunction(ctx, object)) return fnd::Value(std::make_shared<CallbackObject>(makeCallback(object)));
        // Only the current path is checked: a cycle or the 64th level becomes null, but one object
        // reached through two siblings is converted twice.
        if (std::find(path.begin(), path.end(), object) != path.end() || static_cast<int>(path.size()) >= kMaxDepth)
            return fnd::Value::null();
        path.push_back(object);
        fnd::Value result;
        if (JSValueIsArray(ctx, object)) {
            fnd::Array items;
            // The loop stops early once the budget is spent, so long arrays are cut short; a null
            // item becomes absent.
            double length = JSValueToNumber(ctx, property(object, "length"), nullptr);
            for (unsigned i = 0; i < length && budget > 0; ++i) {
                JSValueRef item = JSObjectGetPropertyAtIndex(ctx, object, i, nullptr);
                items.push_back(item ? toValue(item, path) : fnd::Value());
            }
            result = fnd::Value(std::move(items));
        } else {
            fnd::Dictionary members;
            JSPropertyNameArrayRef names = JSObjectCopyPropertyNames(ctx, object);
            std::size_t count = JSPropertyNameArrayGetCount(names);
            for (std::size_t i = 0; i < count && budget > 0; ++i) {
                JSStringRef name = JSPropertyNameArrayGetNameAtIndex(names, i);
                JSValueRef exception = nullptr;
                JSValueRef member = JSObjectGetProperty(ctx, object, name, &exception);
                // A getter that throws is skipped; a member converting to absent (undefined) is
                // left out, while one cut off by the budget is kept as null.
                if (exception || !member) continue;
                fnd::Value converted = toValue(member, path);
                if (!converted.isAbsent()) members.emplace(utf8(name), std::move(converted));
            }
            JSPropertyNameArrayRelease(names);
            result = fnd::Value(std::move(members));
        }
        path.pop_back();
        return result;
    }

    // Object values have no script form and become null; containers nested deeper than kMaxDepth
    // also become null.
    JSValueRef toJS(const fnd::Value& value, int depth = 0) {
        switch (value.type()) {
        case fnd::Value::Type::Absent:
            return JSValueMakeUndefined(ctx);
        case fnd::Value::Type::Null:
        case fnd::Value::Type::Object:
            return JSValueMakeNull(ctx);
        case fnd::Value::Type::Bool:
            return JSValueMakeBoolean(ctx, value.boolValue());
        case fnd::Value::Type::Integer:
        case fnd::Value::Type::Double:
            return JSValueMakeNumber(ctx, value.doubleValue());
        case fnd::Value::Type::String: {
            JsString s(*value.asString());
            return JSValueMakeString(ctx, s.get());
        }
        case fnd::Value::Type::Data: {
            JsString json(value.toJSON());  // base64 text, as in JSON
            JSValueRef v = JSValueMakeFromJSONString(ctx, json.get());
            return v ? v : JSValueMakeNull(ctx);
        }
        case fnd::Value::Type::Array: {
            if (depth >= kMaxDepth) return JSValueMakeNull(ctx);
            JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
            unsigned index = 0;
            for (const auto& item : *value.asArray())
                JSObjectSetPropertyAtIndex(ctx, array, index++, toJS(item, depth + 1), nullptr);
            return array;
        }
        case fnd::Value::Type::Dictionary: {
            if (depth >= kMaxDepth) return JSValueMakeNull(ctx);
            JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
            for (const auto& [key, item] : *value.asDictionary()) {
                JsString name(key);
                JSObjectSetProperty(ctx, object, name.get(), toJS(item, depth + 1), kJSPropertyAttributeNone, nullptr);
            }
            return object;
        }
        }
        return JSValueMakeUndefined(ctx);
    }

    // --- errors ---------------------------------------------------------------

    void reportException(JSValueRef exception) {
        if (!exception) return;
        std::string message;
        if (JSStringRef s = JSValueToStringCopy(ctx, exception, nullptr)) {
            message = utf8(s);
            JSStringRelease(s);
        }
        std::string where;
        if (JSValueIsObject(ctx, exception)) {
            JSObjectRef object = JSValueToObject(ctx, exception, nullptr);
            JSValueRef line = property(object, "line");
            JSValueRef source = property(object, "sourceURL");
            if (line && JSValueIsNumber(ctx, line)) {
                std::string file;
                if (source && JSValueIsString(ctx, source)) {
                    JSStringRef s = JSValueToStringCopy(ctx, source, nullptr);
                    file = fnd::paths::lastPathComponent(utf8(s));
                    JSStringRelease(s);
                }
                long n = wholeNumber(JSValueToNumber(ctx, line, nullptr), -1);
                if (n >= 0)
                    where = " (" + (file.empty() ? std::string() : file + " ") + "line " + std::to_string(n) + ")";
            }
        }
        fnd::log("Script error: " + message + where);
    }

    // Calls a function; an exception is logged. Returns the result or nullptr.
    JSValueRef call(JSObjectRef function, std::initializer_list<JSValueRef> args) {
        // The initializer list is copied into a vector to get a contiguous argument array.
        std::vector<JSValueRef> argv(args);
        JSValueRef exception = nullptr;
        JSValueRef result = JSObjectCallAsFunction(ctx, function, nullptr, argv.size(), argv.data(), &exception);
        if (exception) {
            reportException(exception);
            return nullptr;
        }
        return result;
    }

    // --- callbacks ------------------------------------------------------------

    Callback makeCallback(JSObjectRef function) {
        // The protection keeps the function from collection until invokeCallback, drainReleased or
        // shutDown undoes it.
        std::uint64_t id = nextCallbackId++;
        JSValueProtect(ctx, function);
        callbacks.emplace(id, function);
        return Callback(std::make_shared<JsCallback>(weakOwner, id));
    }

    void invokeCallback(std::uint64_t id, const fnd::Array& args) {
        auto it = callbacks.find(id);
        if (it == callbacks.end()) return;
        JSObjectRef function = it->second;
        // Erasing before the call makes the callback at-most-once: a second delivery finds no
        // entry.
        callbacks.erase(it);
        // Each element is converted and stored at once so that the collector sees it.
        JSObjectRef argv = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
        // The array is protected while toJS allocates the remaining arguments.
        JSValueProtect(ctx, argv);
        for (unsigned i = 0; i < args.size(); ++i) JSObjectSetPropertyAtIndex(ctx, argv, i, toJS(args[i]), nullptr);
        std::vector<JSValueRef> values;
        for (unsigned i = 0; i < args.size(); ++i) values.push_back(JSObjectGetPropertyAtIndex(ctx, argv, i, nullptr));
        JSValueRef exception = nullptr;
        JSObjectCallAsFunction(ctx, function, nullptr, values.size(), values.data(), &exception);
        JSValueUnprotect(ctx, argv);
        // The table no longer refers to the function, so its protection from makeCallback ends
        // here.
        JSValueUnprotect(ctx, function);
        reportException(exception);
    }

    // From any thread: a callback that will never be called lets go of its function.
    void releaseCallback(std::uint64_t id) {
        // Many releases before the main queue runs share one drain task; the flag is cleared
        // inside the drain under the lock, so a release after the swap schedules a new one.
        std::lock_guard<std::mutex> lock(releaseLock);
        released.push_back(id);
        if (drainScheduled) return;
        drainScheduled = true;
        fnd::dispatch::mainQueue().async([weak = weakOwner] {
            if (auto runtime = weak.lock()) runtime->impl().drainReleased();
        });
    }

    void drainReleased() {
        std::vector<std::uint64_t> ids;
        {
            std::lock_guard<std::mutex> lock(releaseLock);
            ids.swap(released);
            drainScheduled = false;
        }
        for (auto id : ids) {
            auto it = callbacks.find(id);
            // An id already called, or cleared by shutDown, is skipped.
            if (it == callbacks.end()) continue;
            JSValueUnprotect(ctx, it->second);
            callbacks.erase(it);
        }
    }

    // --- host functions -------------------------------------------------------

    static JSValueRef hostCall(JSContextRef, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                               JSValueRef* exception) {
        auto* host = static_cast<HostFunction*>(JSObjectGetPrivate(function));
        if (!host) return nullptr;
        return host->impl->dispatchHost(host->kind, argc, argv, exception);
    }

    // Strings come through as they are; other values, numbers included, use their description.
    std::string argString(size_t argc, const JSValueRef argv[], size_t i) {
        if (i >= argc) return {};
        fnd::Value v = toValue(argv[i]);
        return v.isString() ? *v.asString() : v.description();
    }
    long argLong(size_t argc, const JSValueRef argv[], size_t i) {
        return i < argc ? wholeNumber(JSValueToNumber(ctx, argv[i], nullptr), -1) : -1;
    }

    JSValueRef dispatchHost(HostKind kind, size_t argc, const JSValueRef argv[], JSValueRef*) {
        switch (kind) {
        case HostKind::Call:
            // A missing or non-numeric index gives -1, which the cast turns into the largest
            // size_t, so callNative's range check rejects it.
            callNative(static_cast<std::size_t>(argLong(argc, argv, 0)), static_cast<std::size_t>(argLong(argc, argv, 1)),
                       argc > 2 ? toValue(argv[2]) : fnd::Value());
            return JSValueMakeUndefined(ctx);
        case HostKind::CreateView: {
            long rootId = argLong(argc, argv, 0);
            std::string kindName = argString(argc, argv, 1);
            std::string text = argString(argc, argv, 2);
            return JSValueMakeNumber(ctx, static_cast<double>(createView(rootId, kindName, text)));
        }
        case HostKind::SetText: {
            long id = argLong(argc, argv, 0);
            // An unknown view id, or one whose root is gone, does nothing.
            if (auto root = rootForView(id)) root->setScriptText(id, argString(argc, argv, 1));
            return JSValueMakeUndefined(ctx);
        }
        case HostKind::GetText: {
            long id = argLong(argc, argv, 0);
            auto root = rootForView(id);
            // An unknown id or a released root reads as an empty string.
            return toJS(fnd::Value(root ? root->scriptText(id) : std::string()));
        }
        case HostKind::ReportError:
            if (argc > 0) reportException(argv[0]);
            return JSValueMakeUndefined(ctx);
        case HostKind::Log:
            fnd::log(argString(argc, argv, 0));
            return JSValueMakeUndefined(ctx);
        }
        return JSValueMakeUndefined(ctx);
    }

    void callNative(std::size_t moduleIndex, std::size_t methodIndex, fnd::Value args) {
        if (moduleIndex >= modules.size() || methodIndex >= modules[moduleIndex].exports.size()) return;
        const auto& module = modules[moduleIndex];
        // The instance and invoker are copied into the task, so it runs even if the runtime is
        // destroyed first. Arguments that are not an array become an empty list, and the invoker
        // fills missing ones with absent values.
        std::shared_ptr<BridgeModule> instance = module.instance;
        MethodInvoker invoke = module.exports[methodIndex].invoke;
        fnd::Array list = args.asArray() ? std::move(*args.asArray()) : fnd::Array{};
        // The call runs on the module's queue, so host.call returns undefined to the script at
        // once.
        instance->methodQueue().async(
            [instance, invoke = std::move(invoke), list = std::move(list)] { invoke(*instance, list); });
    }

    long createView(long rootId, const std::string& kindName, const std::string& text) {
        auto it = roots.find(rootId);
        auto root = it == roots.end() ? nullptr : it->second.lock();
        // -1 for an unknown or released root, or an unknown kind; the prelude's handle for -1
        // reads empty text and ignores setText, because viewRoots has no such id.
        if (!root) return -1;
        ScriptViewKind kind;
        if (kindName == "label") kind = ScriptViewKind::Label;
        else if (kindName == "button") kind = ScriptViewKind::Button;
        else if (kindName == "textField") kind = ScriptViewKind::TextField;
        else return -1;
        // View ids are shared by all roots of this runtime and only increase, so each root's map
        // orders its views by creation.
        long id = nextViewId++;
        viewRoots[id] = root;
        root->addScriptView(id, kind, text);
        return id;
    }

    std::shared_ptr<ScriptViewHost> rootForView(long id) {
        auto it = viewRoots.find(id);
        return it == viewRoots.end() ? nullptr : it->second.lock();
    }

    void viewEvent(long id, const fnd::Value& value) {
        // Null when start failed; events are then ignored.
        if (!viewEventFn) return;
        JSValueRef idValue = JSValueMakeNumber(ctx, static_cast<double>(id));
        JSValueRef arg = toJS(value);
        call(viewEventFn, {idValue, arg});
    }

    void emit(const std::string& name, const fnd::Value& body) {
        if (!emitFn) return;
        JsString n(name);
        JSValueRef nameValue = JSValueMakeString(ctx, n.get());
        JSValueRef bodyValue = toJS(body);
        call(emitFn, {nameValue, bodyValue});
    }

    // --- set-up ---------------------------------------------------------------

    void addHostFunction(JSObjectRef host, const char* name, HostKind kind) {
        // hostFunctions owns the private data; the property is read-only, so the script cannot
        // replace a host function.
        hostFunctions.push_back(std::make_unique<HostFunction>(HostFunction{this, kind}));
        JSObjectRef function = JSObjectMake(ctx, hostClass, hostFunctions.back().get());
        JsString key(name);
        JSObjectSetProperty(ctx, host, key.get(), function, kJSPropertyAttributeReadOnly, nullptr);
    }

    bool start() {
        // The class is created once per process and shared by all runtimes; only hostClass points
        // at it here.
        ctx = JSGlobalContextCreateInGroup(sharedGroup(), nullptr);
        static JSClassRef sharedHostClass = [] {
            JSClassDefinition definition = kJSClassDefinitionEmpty;
            definition.className = "HostFunction";
            definition.callAsFunction = &Impl::hostCall;
            return JSClassCreate(&definition);
        }();
        hostClass = sharedHostClass;

        JSObjectRef host = JSObjectMake(ctx, nullptr, nullptr);
        addHostFunction(host, "call", HostKind::Call);
        addHostFunction(host, "createView", HostKind::CreateView);
        addHostFunction(host, "setText", HostKind::SetText);
        addHostFunction(host, "getText", HostKind::GetText);
        addHostFunction(host, "reportError", HostKind::ReportError);
        addHostFunction(host, "log", HostKind::Log);

        // The order of config matches modules and exports, so the indices the prelude sends to
        // host.call find the same entries.
        fnd::Array config;
        for (const auto& module : modules) {
            fnd::Array methods;
            for (const auto& record : module.exports)
                methods.push_back(fnd::Dictionary{{"name", record.name()},
                                                  {"argumentCount", static_cast<long>(record.argumentCount)}});
            config.push_back(fnd::Dictionary{{"name", module.name}, {"methods", std::move(methods)}});
        }

        JsString source(kPrelude);
        JsString sourceName("prelude.js");
        JSValueRef exception = nullptr;
        // The prelude is one parenthesised function expression, so evaluating it yields the
        // factory rather than running it.
        JSValueRef factory = JSEvaluateScript(ctx, source.get(), nullptr, sourceName.get(), 1, &exception);
        if (exception || !factory || !JSValueIsObject(ctx, factory)) {
            reportException(exception);
            return false;
        }
        // The factory installs the globals and returns the entry object; an exception inside it is
        // logged by call and gives nullptr.
        JSValueRef entries = call(JSValueToObject(ctx, factory, nullptr), {host, toJS(fnd::Value(std::move(config)))});
        if (!entries || !JSValueIsObject(ctx, entries)) return false;
        JSObjectRef object = JSValueToObject(ctx, entries, nullptr);
        // Each entry is protected because it is kept only in a plain field; shutDown unprotects
        // it.
        auto entry = [&](const char* name) -> JSObjectRef {
            JSValueRef v = property(object, name);
            if (!v || !JSValueIsObject(ctx, v)) return nullptr;
            JSObjectRef fn = JSValueToObject(ctx, v, nullptr);
            JSValueProtect(ctx, fn);
            return fn;
        };
        emitFn = entry("emit");
        runFn = entry("run");
        viewEventFn = entry("viewEvent");
        // All three entries are needed; otherwise create logs that the runtime could not start.
        return emitFn && runFn && viewEventFn;
    }

    bool evaluateBundle(const std::string& path) {
        auto data = fnd::files::read(path);
        if (!data) {
            fnd::log("Script error: cannot read the bundle " + path);
            return false;
        }
        // The path names the source, so error locations show its last component.
        JsString source(data->toString());
        JsString sourceName(path);
        JSValueRef exception = nullptr;
        JSEvaluateScript(ctx, source.get(), nullptr, sourceName.get(), 1, &exception);
        if (exception) {
            reportException(exception);
            return false;
        }
        return true;
    }

    void shutDown() {
        // Unprotects pending callbacks, then the entry points, then releases the context; a
        // callback delivered later finds no entry.
        for (auto& [id, function] : callbacks) JSValueUnprotect(ctx, function);
        callbacks.clear();
        for (JSObjectRef fn : {emitFn, runFn, viewEventFn})
            if (fn) JSValueUnprotect(ctx, fn);
        emitFn = runFn = viewEventFn = nullptr;
        if (ctx) JSGlobalContextRelease(ctx);
        ctx = nullptr;
    }
};

void EventDispatcher::sendAppEventWithName(const std::string& name, const fnd::Value& body) const {
    // The runtime is held weakly; an event sent after it is gone is dropped.
    fnd::dispatch::mainQueue().async([runtime = runtime_, name, body] {
        if (auto r = runtime.lock()) r->impl().emit(name, body);
    });
}

ScriptRuntime::ScriptRuntime(Private, fnd::URL bundleURL, fnd::Dictionary launchOptions)
    : bundleURL_(std::move(bundleURL)), launchOptions_(std::move(launchOptions)), impl_(std::make_unique<Impl>(*this)) {}

ScriptRuntime::~ScriptRuntime() {
    if (fnd::dispatch::isMainThread()) {
        impl_->shutDown();
        return;
    }
    // The context belongs to the main thread: let go of it there.
    std::shared_ptr<Impl> impl(std::move(impl_));
    fnd::dispatch::mainQueue().async([impl] { impl->shutDown(); });
}

std::shared_ptr<ScriptRuntime> ScriptRuntime::create(const fnd::URL& bundleURL, fnd::Dictionary launchOptions) {
    auto runtime = std::make_shared<ScriptRuntime>(Private{}, bundleURL, std::move(launchOptions));
    auto& impl = *runtime->impl_;
    // weakOwner is set first, because callbacks made during start and module calls reach the
    // runtime through it.
    impl.weakOwner = runtime;
    runtime->dispatcher_ = std::make_unique<EventDispatcher>(runtime);

    for (auto& moduleClass : ModuleRegistry::modules()) {
        // Either a new instance or the class's shared one; a class giving none is skipped, so
        // modules keeps registry order without it.
        std::shared_ptr<BridgeModule> instance = moduleClass.instance();
        if (!instance) {
            fnd::log("Script modules: " + moduleClass.name() + " gave no instance and is left out");
            continue;
        }
        // Each instance gets its runtime before the prelude or bundle can call it.
        instance->setBridge(runtime);
        impl.modules.push_back({moduleClass.name(), std::move(instance), std::move(moduleClass.exports)});
    }

    // On failure the runtime is still returned, with loaded_ left unset, and a RootView made from
    // it stays empty.
    if (!impl.start()) {
        fnd::log("Script error: the runtime could not start");
        return runtime;
    }
    if (!bundleURL.isFileURL()) {
        fnd::log("Script error: the bundle must be a file, not " + bundleURL.absoluteString());
        return runtime;
    }
    // loaded_ is true only when the file was read and evaluated without an exception.
    runtime->loaded_ = impl.evaluateBundle(bundleURL.path());
    return runtime;
}

std::shared_ptr<BridgeModule> ScriptRuntime::moduleForName(const std::string& name) const {
    // A linear scan; the first module with the name wins.
    for (const auto& module : impl_->modules)
        if (module.name == name) return module.instance;
    return nullptr;
}

bool ScriptRuntime::runApplication(const std::string& moduleName, const fnd::Dictionary& props,
                                   const std::shared_ptr<ScriptViewHost>& root) {
    auto& impl = *impl_;
    // False when start failed (no run entry) or no root is given.
    if (!impl.runFn || !root) return false;
    long rootId = impl.nextRootId++;
    // The root is registered before run so the component can create views during the call; the
    // entry stays even if run fails.
    impl.roots[rootId] = root;
    JsString name(moduleName);
    JSValueRef nameValue = JSValueMakeString(impl.ctx, name.get());
    JSValueRef propsValue = impl.toJS(fnd::Value(props));
    JSValueRef idValue = JSValueMakeNumber(impl.ctx, static_cast<double>(rootId));
    JSValueRef result = impl.call(impl.runFn, {nameValue, propsValue, idValue});
    if (!result) return false;
    // The prelude's run returns false when no component is registered under the name.
    if (!JSValueToBoolean(impl.ctx, result)) {
        fnd::log("Script error: no component is registered under the name " + moduleName);
        return false;
    }
    return true;
}

// Runs on the caller's thread; RootView's control handlers call it from their events.
void ScriptRuntime::viewEvent(long viewId, const fnd::Value& value) { impl_->viewEvent(viewId, value); }

}  // namespace script
