/*
 * Keeps one process-wide server holding the registered sound files, the vibration completions and
 * a log of every play. The AudioServices functions change it only under its mutex. Playing copies
 * the completion and the duration while locked, then schedules the completion on the main queue
 * after that many seconds. Vibration uses the reserved id and needs no create call.
 */
#include "media/SystemSound.h"

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "media/WavFile.h"

namespace media {

SystemSoundServer& SystemSoundServer::shared() {
    static fnd::Shared<SystemSoundServer> instance;
    return instance.get();
}

std::vector<SystemSoundServer::Played> SystemSoundServer::played() const {
    std::lock_guard<std::mutex> g(const_cast<std::mutex&>(lock));
    return log;
}

int SystemSoundServer::vibrations() const {
    std::lock_guard<std::mutex> g(const_cast<std::mutex&>(lock));
    int n = 0;
    // Each play of the vibrate id adds exactly one log entry, so counting entries with that id
    // counts vibrations.
    for (auto& p : log) n += p.soundID == kSystemSoundID_Vibrate;
    return n;
}

std::vector<SystemSoundID> SystemSoundServer::registered() const {
    std::lock_guard<std::mutex> g(const_cast<std::mutex&>(lock));
    std::vector<SystemSoundID> ids;
    for (auto& [id, s] : sounds) ids.push_back(id);
    return ids;
}

long AudioServicesCreateSystemSoundID(const fnd::URL& url, SystemSoundID* outSoundID) {
    // A null out-pointer is rejected before the file system is touched, so nothing is registered.
    if (!outSoundID) return kAudioServicesBadPropertySizeError;
    bool isDirectory = false;
    // Only an existing file that is not a directory passes; a missing path or a non-file URL gets
    // the specifier error.
    if (!url.isFileURL() || !fnd::files::exists(url.path(), &isDirectory) || isDirectory)
        return kAudioServicesBadSpecifierSizeError;
    // A file that is not a readable PCM WAV still registers, with kNominalSoundSeconds as its
    // length. A WAV lasts for its available data bytes: 88200 bytes of 16-bit stereo at 44100 Hz
    // is 22050 frames, which is 0.5 s.
    auto info = wav::read(url.path());
    auto& server = SystemSoundServer::shared();
    std::lock_guard<std::mutex> g(server.lock);
    // Ids start at 1000 and are handed out in increasing order; disposing of one does not return
    // it to the pool.
    SystemSoundID id = server.nextID++;
    server.sounds[id] = {url.path(), info ? info->durationOf(info->availableDataBytes) : kNominalSoundSeconds, {}};
    *outSoundID = id;
    return kAudioServicesNoError;
}

long AudioServicesDisposeSystemSoundID(SystemSoundID soundID) {
    auto& server = SystemSoundServer::shared();
    std::lock_guard<std::mutex> g(server.lock);
    return server.sounds.erase(soundID) ? kAudioServicesNoError : kAudioServicesBadSpecifierSizeError;
}

long AudioServicesAddSystemSoundCompletion(SystemSoundID soundID, SystemSoundCompletion completion) {
    auto& server = SystemSoundServer::shared();
    std::lock_guard<std::mutex> g(server.lock);
    // The vibrate id has no Sound entry, so its completion is kept in a separate map.
    if (soundID == kSystemSoundID_Vibrate) {
        server.vibrateCompletion[soundID] = std::move(completion);
        return kAudioServicesNoError;
    }
    auto it = server.sounds.find(soundID);
    if (it == server.sounds.end()) return kAudioServicesBadSpecifierSizeError;
    it->second.completion = std::move(completion);
    return kAudioServicesNoError;
}

void AudioServicesRemoveSystemSoundCompletion(SystemSoundID soundID) {
    auto& server = SystemSoundServer::shared();
    std::lock_guard<std::mutex> g(server.lock);
    // Both maps are cleared, so this works for the vibrate id and for registered ids alike; an
    // unknown id is ignored.
    server.vibrateCompletion.erase(soundID);
    auto it = server.sounds.find(soundID);
    if (it != server.sounds.end()) it->second.completion = nullptr;
}

void AudioServicesPlaySystemSound(SystemSoundID soundID) {
    auto& server = SystemSoundServer::shared();
    SystemSoundCompletion completion;
    double seconds = 0;
    {
        std::lock_guard<std::mutex> g(server.lock);
        if (soundID == kSystemSoundID_Vibrate) {
            server.log.push_back({soundID, "", fnd::Clock::now()});
            auto it = server.vibrateCompletion.find(soundID);
            if (it != server.vibrateCompletion.end()) completion = it->second;
            seconds = kVibrationSeconds;
        } else {
            auto it = server.sounds.find(soundID);
            // An unknown id returns before logging, so nothing is recorded and no completion runs.
            if (it == server.sounds.end()) return;
            server.log.push_back({soundID, it->second.path, fnd::Clock::now()});
            completion = it->second.completion;
            seconds = it->second.seconds;
        }
    }
    // The completion was copied under the lock, so removing it or disposing of the sound after
    // this point does not stop this play's completion.
    if (completion)
        fnd::dispatch::mainQueue().after(seconds, [completion, soundID] { completion(soundID); });
}

}  // namespace media
