// Registration of the test modules, as a module class does when it is loaded.
#include "ScriptTestSupport.h"

namespace scripttest {
namespace {

const bool probeRegistered = script::ModuleRegistry::registerModule(script::moduleClass<Probe>(
    "ScriptProbe", "Probe",
    {
        script::exportMethod("", "echoText:(NSString *)a other:(NSString *)b", &Probe::echoText),
        script::exportMethod("", "numbers:(double)x count:(NSInteger)n", &Probe::numbers),
        script::exportMethod("", "flags:(BOOL)a other:(BOOL)b", &Probe::flags),
        script::exportMethod("", "record:(id)value", &Probe::record),
        script::exportMethod("", "maybeText:(NSString *)text", &Probe::maybeText),
        script::exportMethod("", "withCallback:(NSString *)tag callback:(ScriptCallback)callback",
                             &Probe::withCallback),
    }));

const bool sharedRegistered = script::ModuleRegistry::registerModule(script::moduleClass<SharedProbe>(
    "SharedProbe", "",
    {
        script::exportMethod("", "ping:(NSString *)text", &SharedProbe::ping),
        script::exportMethod("", "clearPings", &SharedProbe::clearPings),
        // A script name of its own, and a record whose signature does not match
        // the method: the second is left out.
        script::exportMethod("pingAgain", "ping:(NSString *)text", &SharedProbe::ping),
        script::exportMethod("", "broken:(NSString *)a with:(NSString *)b", &SharedProbe::ping),
    },
    [] { return SharedProbe::shared(); }));

}  // namespace
}  // namespace scripttest
