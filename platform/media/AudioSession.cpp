/*
 * Keeps the shared session's category, active flag, log of successful changes, injected failures
 * and microphone-permission state behind one mutex. setCategory and setActive check an injected
 * failure first and append to the change log only on success. Permission requests made while the
 * permission is undetermined queue behind one prompt until answerRecordPermission decides it and
 * posts each queued callback to the main queue; once it is decided, requests are answered
 * synchronously.
 */
#include "media/AudioSession.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/Dispatch.h"
#include "foundation/Singletons.h"

namespace media {

namespace {
// These are the only categories setCategory accepts, compared as text, so any other spelling is
// refused.
constexpr std::array<std::string_view, 5> kCategories = {
    AudioSessionCategoryAmbient, AudioSessionCategorySoloAmbient, AudioSessionCategoryPlayback,
    AudioSessionCategoryRecord, AudioSessionCategoryPlayAndRecord};

// 'cat?' and 'what', the session's own status codes for a bad category and a
// refused activation.
constexpr long kBadCategory = 0x6361743f;
}  // namespace

AudioSession& AudioSession::sharedInstance() {
    static fnd::Shared<AudioSession> instance;
    return instance.get();
}

bool AudioSession::setCategory(const std::string& category, fnd::Error* error) {
    std::lock_guard<std::mutex> g(lock_);
    // An injected failure takes precedence over validation, so even a valid category is refused
    // while one is set; on any failure neither the category nor the log changes.
    std::optional<fnd::Error> failure = categoryFailure_;
    if (!failure && std::find(kCategories.begin(), kCategories.end(), category) == kCategories.end())
        failure = fnd::Error("NSOSStatusErrorDomain", kBadCategory);
    if (failure) {
        if (error) *error = *failure;
        return false;
    }
    category_ = category;
    // Each entry also records whether the session was active at that moment.
    changes_.push_back({Change::Kind::Category, category, active_, 0});
    return true;
}

std::string AudioSession::category() const {
    std::lock_guard<std::mutex> g(lock_);
    return category_;
}

bool AudioSession::setActive(bool active, unsigned options, fnd::Error* error) {
    std::lock_guard<std::mutex> g(lock_);
    if (activationFailure_) {
        if (error) *error = *activationFailure_;
        return false;
    }
    active_ = active;
    // Every successful call is logged along with its options, even one that repeats the current
    // state.
    changes_.push_back({Change::Kind::Active, category_, active, options});
    return true;
}

bool AudioSession::isActive() const {
    std::lock_guard<std::mutex> g(lock_);
    return active_;
}

bool AudioSession::respondsToRequestRecordPermission() const {
    std::lock_guard<std::mutex> g(lock_);
    return respondsToPermission_;
}

void AudioSession::requestRecordPermission(std::function<void(bool)> response) {
    std::unique_lock<std::mutex> g(lock_);
    if (permission_ == RecordPermission::Undetermined) {
        // For example, three requests made before an answer count as one prompt and queue three
        // callbacks.
        if (waiting_.empty()) ++prompts_;  // one prompt however many ask while it is up
        waiting_.push_back(std::move(response));
        return;
    }
    bool granted = permission_ == RecordPermission::Granted;
    // The lock is released before the callback runs, so the callback may call back into the
    // session without deadlocking.
    g.unlock();
    if (response) response(granted);
}

RecordPermission AudioSession::recordPermission() const {
    std::lock_guard<std::mutex> g(lock_);
    return permission_;
}

std::vector<AudioSession::Change> AudioSession::changes() const {
    std::lock_guard<std::mutex> g(lock_);
    return changes_;
}

void AudioSession::injectCategoryFailure(std::optional<fnd::Error> error) {
    std::lock_guard<std::mutex> g(lock_);
    categoryFailure_ = std::move(error);
}

void AudioSession::injectActivationFailure(std::optional<fnd::Error> error) {
    std::lock_guard<std::mutex> g(lock_);
    activationFailure_ = std::move(error);
}

void AudioSession::setRespondsToRequestRecordPermission(bool responds) {
    std::lock_guard<std::mutex> g(lock_);
    respondsToPermission_ = responds;
}

void AudioSession::setRecordPermission(RecordPermission permission) {
    std::lock_guard<std::mutex> g(lock_);
    permission_ = permission;
}

int AudioSession::recordPermissionPrompts() const {
    std::lock_guard<std::mutex> g(lock_);
    return prompts_;
}

bool AudioSession::isRecordPermissionPromptShown() const {
    std::lock_guard<std::mutex> g(lock_);
    return !waiting_.empty();
}

bool AudioSession::answerRecordPermission(bool granted) {
    std::vector<std::function<void(bool)>> waiting;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Without a shown prompt nothing changes, and the permission stays as it was.
        if (waiting_.empty()) return false;
        permission_ = granted ? RecordPermission::Granted : RecordPermission::Denied;
        // The queue is swapped out under the lock, and each callback is posted to the main queue
        // after the lock is released, so none runs inside this call.
        waiting.swap(waiting_);
    }
    for (auto& w : waiting)
        if (w) fnd::dispatch::mainQueue().async([w, granted] { w(granted); });
    return true;
}

}  // namespace media
