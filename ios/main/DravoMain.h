#pragma once
// The dravo program: options, the sandbox, the app, and its text console
// (what the screen shows, printed as text, and the steps a user takes).
// main() calls it on the real clock; the end-to-end tests call it on the
// virtual clock with their own output streams.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dravo::console {

struct Options {
    std::string settingsPath;  // empty: the sandbox settings under the home folder
    std::string stepsPath;     // empty: the demo walk
    bool stay = false;
    bool help = false;
};

struct OptionsParseResult {
    Options options;
    std::string error;  // empty when the arguments were understood
};

// `environmentSettings` is DRAVO_SETTINGS, used when no settings file is named.
OptionsParseResult parseOptions(const std::vector<std::string>& args, const char* environmentSettings);
std::string usage();

class Sandbox;
class StepPlayer;

// What a caller may do to a run before the app starts: `started` runs once
// the sandbox is up and the step player exists (to stand in for a party of
// the sandbox, or to look at it afterwards).
struct RunHooks {
    std::function<void(Sandbox&, StepPlayer&)> started;
};

// The file a run holds locked for its life, so that one app at a time uses a
// home: <home>/Library/dravo.lock.
std::string homeLockPath();

// Runs the app to the end of its walk (or for ever with --stay) and returns the
// exit code: 0 when the walk ran to its end, 1 when a step or the start failed
// (another run holding the home included), 2 for wrong arguments.
int runDravo(int argc, char** argv, std::ostream& out, std::ostream& err, const RunHooks& hooks = {});

}  // namespace dravo::console
