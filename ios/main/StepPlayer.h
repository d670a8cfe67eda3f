#pragma once
// Plays a list of user actions on the running app, one at a time on the main
// queue, and prints the screen (ScreenPrinter) before and after each. A steps
// list is text, one action a line; blank lines and lines starting with "#" are
// skipped, and so is a byte order mark at the start; an argument with spaces
// goes between double quotes; tap, press and hold need a name that is not empty:
//
//   tap TITLE              taps the item TITLE of the edit menu while it is
//                          shown (a tap elsewhere closes it), else the visible
//                          button titled TITLE, else the label showing TITLE
//                          or the picture named so: a finger on its centre,
//                          where the view hit there, its recognisers and the
//                          controls around it take the touch as on the phone
//   type FIELD TEXT        types TEXT into the visible field or text view
//                          whose shown placeholder (or content) is FIELD; a
//                          text area (printed as [输入框]) is also named 输入框;
//                          while an alert is up, into its field so named
//                          ("" for a field without placeholder); the text
//                          goes in as one edit, as a paste (ui::enterText)
//   return FIELD           presses the return key while typing into FIELD
//                          (in a chat's input bar: send)
//   answer TITLE           presses the button TITLE of the alert on top
//   back                   goes back one screen, with the screen's own back
//                          button when it has one
//   pull                   drags the list in view (of those on screen, the one
//                          the window shows most of) down past its pull-down
//                          control and lets go (loads the page before)
//   scroll                 drags the list in view to its end and lets go
//                          (loads the page after)
//   row N                  taps the N-th row (from 1) the list in view shows
//   wait N                 lets N seconds pass
//   lawyer TEXT            the sandbox's demo lawyer writes TEXT into the
//                          demo group, as from his own phone
//   notice TEXT            the service side sends a contract notice with
//                          TEXT into the demo group
//   pick FILE              the image picker on screen picks the picture FILE
//                          (a path relative to the app's resources folder,
//                          or absolute), as the user choosing it
//   hold TITLE SECONDS     presses the visible button titled TITLE, keeps the
//                          finger on it for SECONDS and lifts it; an alert
//                          that comes up meanwhile takes the touch away
//                          (cancelled, as on the phone)
//   press NAME [SECONDS]   lays a finger on the label showing NAME or the
//                          picture so named (else the button so titled),
//                          where it shows (not under a header drawn over it), keeps
//                          it there for SECONDS (1 when not given) and lifts
//                          it: the long press of the view under it begins (a
//                          message's menu opens; `tap ITEM` then picks an item)
//   lawyer-voice SECONDS   the demo lawyer sends a voice message of SECONDS
//   lawyer-location LATITUDE LONGITUDE ADDRESS
//                          the demo lawyer sends a location
//
// While the system's microphone prompt is up it is printed as an alert, and
// `answer` answers it.
//
// After each action the app has a moment to settle (kSettleSeconds), and the
// requests it made their answers (HTTP, and IM when its server answers from
// another thread), before the next one, so that what the action started
// shows first. The same code runs on
// the real clock in the app and on the virtual clock in tests.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/Timer.h"
#include "main/ScreenPrinter.h"

namespace dravo::console {

struct Step {
    enum class Kind {
        Tap, Type, Return, Answer, Back, Wait, Pull, Lawyer, Scroll, Row, Notice, Pick, Hold, Press, LawyerVoice,
        LawyerLocation
    };
    Kind kind = Kind::Tap;
    std::string target;  // button, field or alert button
    std::string text;    // what to type, or what the lawyer writes
    double seconds = 0;  // for Wait, Hold, Press and LawyerVoice
    double latitude = 0, longitude = 0;  // for LawyerLocation, whose address is `text`
    long row = 0;        // for Row, from 1
    int line = 0;        // in the steps text, for messages
};

struct StepsParseResult {
    std::vector<Step> steps;
    std::string error;  // empty when every line was understood
};

StepsParseResult parseSteps(const std::string& text);
// One step as it reads in a steps list.
std::string describeStep(const Step& step);

// The walk the app plays when no steps file is given. The room's first-use
// guide shows at the user's first opening of it only; without it
// (`firstUseGuide` false) the walk has no guide to page through.
std::string demoWalk(bool firstUseGuide = true);

class StepPlayer : public std::enable_shared_from_this<StepPlayer> {
public:
    static constexpr double kSettleSeconds = 0.5;
    // The longest a step waits for the answers to the requests it made.
    static constexpr double kAnswerWaitSeconds = 10;
    // How often the screen is looked at between steps and after them.
    static constexpr double kWatchInterval = 0.25;

    // `finished` receives 0 when every step ran, 1 when one could not.
    StepPlayer(std::vector<Step> steps, std::ostream& out, std::function<void(int)> finished);
    ~StepPlayer();

    // Starts on the main queue once the app is up; keeps watching the screen
    // until stop(), also after the last step.
    void start();
    void stop();

    ScreenPrinter& printer() { return printer_; }
    // Who writes for the demo lawyer (the sandbox); false when the text did not go out.
    void setLawyer(std::function<bool(const std::string& text)> lawyer) { lawyer_ = std::move(lawyer); }

    // Who sends the service side's contract notices (the sandbox); false when the notice did not go out.
    void setNotice(std::function<bool(const std::string& text)> notice) { notice_ = std::move(notice); }
    // Why the service side did not take what it was last given to send
    // (empty when it took it, or cannot say): a lawyer, notice, lawyer-voice
    // or lawyer-location step that failed says so.
    void setServiceRefusal(std::function<std::string()> why) { serviceRefusal_ = std::move(why); }
    // Who sends the demo lawyer's voice messages and locations; false when nothing went out.
    void setLawyerVoice(std::function<bool(long seconds)> voice) { lawyerVoice_ = std::move(voice); }
    void setLawyerLocation(std::function<bool(double latitude, double longitude, const std::string& address)> location) {
        lawyerLocation_ = std::move(location);
    }
    // Told after each step has played and the screen was printed (before the
    // app settles), with the step's place in the list from 0: a caller's look
    // at the app as the user left it.
    void setStepObserver(std::function<void(std::size_t index, const Step& step)> observer) {
        stepObserver_ = std::move(observer);
    }

private:
    void next();
    bool perform(const Step& step, std::string& failure);

    // ---- answers in flight
    // Waits (at most kAnswerWaitSeconds of real time) until neither the HTTP
    // client nor the IM client's transport awaits an answer.
    void awaitAnswers();

    std::vector<Step> steps_;
    std::size_t position_ = 0;
    std::ostream& out_;
    ScreenPrinter printer_;
    std::function<void(int)> finished_;
    std::function<bool(const std::string&)> lawyer_;
    // Road steps: the service's notices, and what ends a step once its time has passed (a held finger lifting).
    std::function<bool(const std::string&)> notice_;
    std::function<bool(std::string& failure)> whenPassed_;
    std::function<bool(long)> lawyerVoice_;
    std::function<bool(double, double, const std::string&)> lawyerLocation_;
    std::function<void(std::size_t, const Step&)> stepObserver_;
    std::function<std::string()> serviceRefusal_;
    // The failure of a step the service side did not take: its refusal, or `otherwise`.
    std::string serviceFailure(const std::string& what, const std::string& otherwise) const;
    void finish(const Step& step, const std::string& failure);
    std::shared_ptr<fnd::Timer> watch_;
};

}  // namespace dravo::console
