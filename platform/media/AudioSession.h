#pragma once
// The shared audio session (AVAudioSession): the category that says how the
// app uses audio, whether the session is active, and the microphone permission.
//
// Changes are recorded in order, so tests see the route the app asked for
// (the earpiece under play-and-record, the speaker under playback). Failures
// are injectable: an injected error makes every later setCategory or setActive
// fail with it until it is cleared.
//
// The record permission is the user's answer to a system prompt. Asking while
// it is undetermined shows the prompt (recorded) and the answer arrives later,
// on the main queue, when the test answers as the user with
// answerRecordPermission(). Asking once it is decided answers at once, before
// the request returns, as the phone does.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Error.h"

namespace media {

inline constexpr const char* AudioSessionCategoryAmbient = "AVAudioSessionCategoryAmbient";
inline constexpr const char* AudioSessionCategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
inline constexpr const char* AudioSessionCategoryPlayback = "AVAudioSessionCategoryPlayback";
inline constexpr const char* AudioSessionCategoryRecord = "AVAudioSessionCategoryRecord";
inline constexpr const char* AudioSessionCategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

// setActive options.
inline constexpr unsigned AudioSessionSetActiveOptionNotifyOthersOnDeactivation = 1;

enum class RecordPermission { Undetermined, Denied, Granted };

class AudioSession {
public:
    static AudioSession& sharedInstance();

    // False (and the error) for a category this system does not know or an
    // injected failure; the category then stays.
    bool setCategory(const std::string& category, fnd::Error* error = nullptr);
    std::string category() const;
    bool setActive(bool active, unsigned options = 0, fnd::Error* error = nullptr);
    bool isActive() const;

    // Whether the session can ask for record permission (it cannot on systems
    // older than the permission prompt).
    bool respondsToRequestRecordPermission() const;
    void requestRecordPermission(std::function<void(bool granted)> response);
    RecordPermission recordPermission() const;

    struct Change {
        enum class Kind { Category, Active } kind;
        std::string category;  // Category: the new category
        bool active = false;   // Active: the new state
        unsigned options = 0;
    };
    // Successful changes, oldest first.
    std::vector<Change> changes() const;

    // --- Test controls.
    void injectCategoryFailure(std::optional<fnd::Error> error);
    void injectActivationFailure(std::optional<fnd::Error> error);
    void setRespondsToRequestRecordPermission(bool responds);
    // Decides the permission without a prompt (as an earlier answer would have).
    void setRecordPermission(RecordPermission permission);
    // How many times the prompt was shown.
    int recordPermissionPrompts() const;
    bool isRecordPermissionPromptShown() const;
    // The user answers the prompt: the permission is decided and every waiting
    // request hears it on the main queue. False when no prompt is shown.
    bool answerRecordPermission(bool granted);

private:
    mutable std::mutex lock_;
    std::string category_ = AudioSessionCategorySoloAmbient;
    bool active_ = false;
    std::vector<Change> changes_;
    std::optional<fnd::Error> categoryFailure_, activationFailure_;
    bool respondsToPermission_ = true;
    RecordPermission permission_ = RecordPermission::Undetermined;
    std::vector<std::function<void(bool)>> waiting_;
    int prompts_ = 0;
};

}  // namespace media
