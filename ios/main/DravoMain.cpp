/*
 * Runs the headless app from the command line. `runDravo` parses the options, picks the steps text
 * (a steps file or the demo walk) and parses it, takes the home folder's lock, and starts the
 * sandbox. It then builds a step player wired to the sandbox and hands control to the application
 * loop until the player's finish callback stops that loop. Argument and steps problems return 2
 * before anything starts. A held home or a failed start returns 1. Otherwise the exit code is
 * whatever the player reported.
 */
#include "main/DravoMain.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/shell/AppDelegate.h"
#include "app/shell/IndexController.h"
#include "common/util/InputExcerpt.h"
#include "foundation/Dispatch.h"
#include "foundation/FileLock.h"
#include "foundation/Paths.h"
#include "main/Sandbox.h"
#include "main/StepPlayer.h"
#include "net/RemoteImageCache.h"
#include "ui/Application.h"

namespace dravo::console {

// Walks the arguments once, left to right, and stops at the first error, returning the options
// filled so far together with the message. For example, ["cfg.json", "--steps", "s.txt"] gives
// settingsPath "cfg.json" and stepsPath "s.txt", while ["a.json", "b.json"] fails on "b.json"
// because a settings path is already set.
OptionsParseResult parseOptions(const std::vector<std::string>& args, const char* environmentSettings) {
    OptionsParseResult result;
    Options& o = result.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--stay") {
            o.stay = true;
        } else if (a == "--steps" || a == "--settings") {
            // The value must exist and be non-empty: "--steps" as the last argument, or followed
            // by "", gives "--steps needs a file".
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                result.error = a + " needs a file";
                return result;
            }
            (a == "--steps" ? o.stepsPath : o.settingsPath) = args[++i];
        } else if (!a.starts_with("-") && o.settingsPath.empty()) {
            // This only applies while no settings path is set, so a second plain argument, or one
            // after "--settings FILE", falls through to the unknown-argument branch.
            o.settingsPath = a;  // the settings file may also come as the only plain argument
        } else {
            // The offending argument goes into the message through inputExcerpt rather than as it
            // was typed.
            result.error = "unknown argument: " + inputExcerpt(a);
            return result;
        }
    }
    // The environment value is only a fallback, applied after the loop, so a settings file named
    // anywhere on the command line wins. The caller passes null when DRAVO_SETTINGS is unset or
    // empty.
    if (o.settingsPath.empty() && environmentSettings) o.settingsPath = environmentSettings;
    return result;
}

// The whole help text as one raw string literal. It is printed to `out` for --help, and to `err`
// after any argument error.
std::string usage() {
    return R"USAGE(Usage: dravo [--steps FILE] [--stay] [--settings FILE | FILE]

Starts Dravo, the legal-services client app, headless, against sandbox
stand-ins started in this process: the API server on a free loopback port
(unless the settings name an api.base), the IM file store and the loopback IM
service (unless the settings name an outside XMPP server, see below). It opens
the home page of the demo script bundle and prints what a user would see, as
text: each time the top screen changes, its title and its visible labels,
<buttons> and [fields] in screen order (a voice message's length with
"(unplayed)" or "(playing)", a map's "(pin)" with its address: the one to be
sent, or the one a location message carries); "(HUD)", "(alert)" and
"(pasteboard)" lines as they appear; "> " before each user action it plays.

Without --steps it plays the demo walk, the client's main road: signs in as
the demo user "li", checks for WeChat and QQ, pays a demo order through the
simulated Alipay app, opens the consultation room, requests a contract
review, opens the contract page from the service's contract notice, writes
to the lawyer with an emoji, sends a picture and a voice message, reads the
lawyer's answer, plays his voice message, opens the photo in the browser and
closes it, long-presses his answer and copies it, sends a location and opens
the one he sends back, cancels a review, forwards a contract by e-mail, views
a document, opens a service's page and leaves the room. On a home with a run
behind it the room opens on what that run left, without its first-use guide,
which shows once. It exits when the walk ends, with 0 when every step ran and 1
when one could not.

Options:
  --steps FILE     play the user actions in FILE instead of the demo walk,
                   then exit. One action a line ("#" starts a comment; put an
                   argument with spaces between double quotes):
                     tap TITLE          tap the item TITLE of the menu on
                                        screen, else the button titled TITLE,
                                        else the label or picture so named ("*"
                                        in a picture's name stands for any
                                        characters); a message's bubble takes
                                        a tap on its text or picture: a voice
                                        message plays, a photo or a location
                                        opens
                     type FIELD TEXT    type TEXT into the field whose
                                        placeholder is FIELD (a text area
                                        is named 输入框)
                     return FIELD       press the return key in FIELD
                                        (a chat's input bar sends)
                     answer TITLE       press the button TITLE of the alert
                     back               go back one screen (with the screen's
                                        own back button when it has one)
                     pull               drag the list in view (the chat, the
                                        contracts or the services) down past
                                        its top and let go (the page before)
                     scroll             drag the list in view to its end
                     row N              tap the N-th row the list in view
                                        shows (from 1)
                     wait N             let N seconds pass
                     lawyer TEXT        the demo lawyer writes TEXT into the
                                        consultation room's group
                     notice TEXT        the service side sends a contract
                                        notice with TEXT into that group
                     pick FILE          the image picker on screen picks
                                        the picture FILE (relative to the
                                        app's resources folder)
                     hold TITLE N       press the button TITLE, hold it for
                                        N seconds, then let go
                     press NAME [N]     lay a finger on the text, picture or
                                        button NAME for N seconds (1 when not
                                        given): a long press; on a message
                                        its menu opens, printed as "(menu)"
                                        with its items, which tap picks
                     lawyer-voice N     the demo lawyer sends a voice message
                                        of N seconds
                     lawyer-location LATITUDE LONGITUDE ADDRESS
                                        the demo lawyer sends a location
                   The location screen finds the device at the sandbox's
                   demo position, and its address, from the settings below.
                   While the system asks for the microphone, its prompt is
                   printed as an alert; answer it with "answer 好" or
                   "answer 不允许".
  --stay           keep running after the walk (stop with Ctrl-C)
  --settings FILE  the settings file (a JSON object of strings); also taken
                   as the only plain argument or from DRAVO_SETTINGS. Without
                   one, the sandbox settings under the app's home folder are
                   used, made on the first run with freshly generated test
                   keys, readable by their owner only.
  --help           this text

Settings for an outside XMPP server in place of the loopback IM service:
  im.host          the server's host; the stream is encrypted unless it is a
                   loopback address (a server that offers no encryption is
                   not signed in to: code 1007, "the server offers no
                   encryption"). The server's own users write: there is
                   no demo history, demo lawyer or service side here (the
                   lawyer, lawyer-voice, lawyer-location and notice
                   steps fail)
  im.port          its client port (default 5222)
  im.chatDomain    the domain of its users (needed with im.host)
  im.groupDomain   the domain of its groups and chatrooms (needed with im.host)
  im.payloadKey    the payload key its clients share (base64 of 32 bytes),
                   as with the loopback service
  im.trustedCertificate
                   a PEM file of the server's certificate (or of its
                   issuer) to trust besides the system's; a server whose
                   certificate is trusted by neither is not signed in to
                   (code 1006, "the server's certificate is not trusted")
  A user who signs in to the app as NAME is the server's account
  APPKEY_NAME (APPKEY the setting im.appKey, NAME in lower case), at
  im.chatDomain, with NAME as its password: register it there first (for
  Prosody, prosodyctl register). Photos and voice messages go up to the
  sandbox's file store, which takes only the session tokens the service's
  token module issues (sandbox/prosody/mod_auth_parle_token.lua): on a
  server without it, texts and locations go and photos and voice fail.

The loopback IM service keeps its state under the home folder
(Library/sandbox-im): a relaunch shows what the user left, a new home starts
with the demo history. Should that state be lost, the service starts again
with the demo history and the messages the app keeps stay. A state file that
cannot be read (empty, cut short, other bytes) is moved aside as it is, to
<name>.damaged-<UTC time>.json beside it (a line says where), and the service
starts again as for a lost one. What the service cannot save it does not
confirm: the text shows failed, and a lawyer or notice step fails saying so.
Any user name signs in: its IM account is made at the first sign-in, a
member of the demo service's group.

Settings of the sandbox's location services (in both IM modes; no real
position or address service is asked):
  demo.latitude    where the device is, in decimal degrees (31.2304 when
  demo.longitude   not set; longitude 121.4737)
  demo.address     the address the geocoder gives for that place (within
                   100 m of it); other places have none

The home folder is $DRAVO_HOME, or ~/.dravo. One dravo at a time runs on a
home folder: another started on a home in use says so and exits with 1.
)USAGE";
}

namespace {

// The home's lock, held until the returned object goes (the process ends, at
// the latest); null, with the reason on `err`, when the app must not run.
std::unique_ptr<fnd::FileLock> holdHome(std::ostream& err) {
    // The lock file sits in the same library folder as the sandbox settings. Constructing the
    // FileLock makes the attempt, and `state()` reports how it went.
    const std::string path = homeLockPath();
    auto lock = std::make_unique<fnd::FileLock>(path);
    switch (lock->state()) {
        case fnd::FileLock::State::Held:
            return lock;
        case fnd::FileLock::State::Busy:
            // The message names the home folder rather than the lock file, since the fix is to
            // stop the other run or choose another DRAVO_HOME.
            err << "dravo: another dravo is running on the home folder " << inputExcerpt(fnd::paths::home())
                << "; stop it first, or give this one a home of its own (DRAVO_HOME)\n";
            return nullptr;
        case fnd::FileLock::State::Failed:
            // A failed attempt leaves the switch and shares the generic message below, which turns
            // the lock's errno into text with strerror.
            break;
    }
    err << "dravo: cannot lock the home folder (" << inputExcerpt(path) << "): " << std::strerror(lock->error()) << "\n";
    return nullptr;
}

}  // namespace

std::string homeLockPath() { return fnd::paths::join(fnd::paths::library(), "dravo.lock"); }

// argv[0] is skipped; only the real arguments reach parseOptions.
int runDravo(int argc, char** argv, std::ostream& out, std::ostream& err, const RunHooks& hooks) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const char* env = std::getenv("DRAVO_SETTINGS");
    // An empty DRAVO_SETTINGS counts as unset, so it never yields an empty settings path that
    // would differ from "none given".
    auto parsed = parseOptions(args, env && *env ? env : nullptr);
    if (!parsed.error.empty()) {
        // The usage text follows a blank line after the error. Exit 2 comes before the lock, the
        // sandbox or the app are touched.
        err << "dravo: " << parsed.error << "\n\n" << usage();
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        out << usage();
        return 0;
    }

    std::string stepsText;
    if (options.stepsPath.empty()) {
        // A home with a run behind it has the guide seen: the script bundle's
        // room is the demo group, and the walk signs in as the demo user.
        stepsText = demoWalk(IndexController::firstUseGuideShows(kDemoGroup, kDemoUser));
    } else {
        auto data = fnd::files::read(options.stepsPath);
        // A steps file that cannot be read also returns 2, and the home lock has not been taken
        // yet.
        if (!data) {
            err << "dravo: cannot read the steps file " << inputExcerpt(options.stepsPath) << "\n";
            return 2;
        }
        stepsText = data->toString();
    }
    auto steps = parseSteps(stepsText);
    if (!steps.error.empty()) {
        // The error is prefixed with where the steps came from: "the demo walk" or the quoted
        // steps file path.
        err << "dravo: " << (options.stepsPath.empty() ? std::string("the demo walk") : inputExcerpt(options.stepsPath)) << ", "
            << steps.error << "\n";
        return 2;
    }

    // One run of the app at a time on a home: two would run the embedded
    // services on one state file and write to one chat store.
    const auto homeLock = holdHome(err);
    // The lock is taken only after the arguments and steps are checked, so a mistyped command
    // reports 2 even while another run holds the home. `homeLock` is declared before `sandbox`, so
    // it is released last, after the sandbox's destructor has stopped it.
    if (!homeLock) return 1;

    Sandbox sandbox;
    // Sandbox::start prints its own reason on `err`, so nothing more is written here.
    if (!sandbox.start(options.settingsPath, err)) return 1;

    int code = 0;
    const bool stay = options.stay;
    // The finish callback holds `code` by reference, which only stays valid because the player is
    // stopped before this function returns. Without --stay it stops the main run loop, and that is
    // what lets ApplicationMain return.
    auto player = std::make_shared<StepPlayer>(std::move(steps.steps), out, [&code, stay](int result) {
        code = result;
        if (!stay) fnd::RunLoop::main().stop();
    });
    // All five callbacks hold the sandbox by reference. They stay valid because `player->stop()`
    // runs before `sandbox.stop()` and before the sandbox is destroyed.
    player->setLawyer([&sandbox](const std::string& text) { return sandbox.demoLawyerWrites(text); });
    player->setNotice([&sandbox](const std::string& text) { return sandbox.serviceSendsContractNotice(text); });
    player->setLawyerVoice([&sandbox](long seconds) { return sandbox.demoLawyerSendsVoice(seconds); });
    player->setServiceRefusal([&sandbox] { return sandbox.serviceRefusal(); });
    player->setLawyerLocation([&sandbox](double latitude, double longitude, const std::string& address) {
        return sandbox.demoLawyerSendsLocation(latitude, longitude, address);
    });
    // The hook sees the sandbox already started and the player with every callback set, but not
    // yet started. This lets a caller replace or observe them before the first step.
    if (hooks.started) hooks.started(sandbox, *player);
    player->start();  // runs once the application loop below is up
    // Web views fetch their pages over the HTTP client; without this they never finish a load.
    net::connectUiLoaders();
    // This blocks until the main run loop stops. With --stay the finish callback leaves the loop
    // running, so the call only returns if something else stops it.
    ui::ApplicationMain<AppDelegate>(argc, argv);
    // The player is stopped first so that no step can reach the sandbox after it has stopped its
    // API server.
    player->stop();
    sandbox.stop();
    // `code` stays 0 unless the player's finish callback set it, for example when the loop ends
    // before the walk does.
    return code;
}

}  // namespace dravo::console
