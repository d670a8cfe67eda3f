#pragma once
// What the app runs against on a machine of its own: sandbox settings with
// test keys made for this installation, and the loopback stand-ins for the
// outside parties, started in this process.
//
// Settings file: the one named on the command line (or DRAVO_SETTINGS) is used
// as it is; without one, <home>/Library/sandbox-settings.json is read, made on
// the first run with freshly generated test keys, readable by its owner only.
// The API server starts on a free loopback port unless the settings name an
// API base; the IM service runs in the process, its clients on the loopback
// transport, its state kept in the home folder from run to run (seeded with
// the demo history when new), unless the settings name an outside XMPP server:
//   "im.host"         the server's host; set, the app's IM client talks XMPP
//                     to it (encrypted, unless the host is a loopback address),
//                     and no IM service, history, demo lawyer or service side
//                     is made here: the server's own users write
//   "im.port"         its client port (default 5222)
//   "im.chatDomain"   the domain of its users, "im.groupDomain" that of its
//                     groups and chatrooms; both needed with "im.host"
//   "im.trustedCertificate"  a PEM file of the certificate (or its issuer's)
//                     to trust for the server besides the system's; a server
//                     whose certificate neither trusts is not signed in to
// The file store stays the sandbox's in both modes, at the same base URL.
#include <memory>
#include <ostream>
#include <cstddef>
#include <string>

#include "foundation/Value.h"

namespace sandbox {
class ApiServer;
class ImLoopbackFileStore;
class ImLoopbackService;
}  // namespace sandbox

namespace dravo::console {

// Sandbox-only settings, read here and nowhere else in the app.
namespace sandboxSetting {
inline constexpr const char* ImPayloadKey = "im.payloadKey";  // base64 of 32 random bytes; a secret
// An outside XMPP server in place of the embedded IM service.
inline constexpr const char* ImHost = "im.host";
inline constexpr const char* ImPort = "im.port";
inline constexpr const char* ImChatDomain = "im.chatDomain";
inline constexpr const char* ImGroupDomain = "im.groupDomain";
inline constexpr const char* ImTrustedCertificate = "im.trustedCertificate";
// Where the device is, as the sandbox's location services report it, and the
// address its geocoding stand-in gives for that place (decimal degrees; text).
inline constexpr const char* DemoLatitude = "demo.latitude";
inline constexpr const char* DemoLongitude = "demo.longitude";
inline constexpr const char* DemoAddress = "demo.address";
}  // namespace sandboxSetting

// The demo position when the settings name none.
inline constexpr double kDemoLatitude = 31.2304;
inline constexpr double kDemoLongitude = 121.4737;
inline constexpr const char* kDemoAddress = "上海市黄浦区人民大道200号";

// The demo account the demo page signs in with; it is the demo data set's user.
inline constexpr const char* kDemoUser = "li";
// The IM group of the demo data set's service "7".
inline constexpr const char* kDemoGroup = "g1";
// The lawyer in the demo group, who wrote its history over the last days.
inline constexpr const char* kDemoLawyer = "lawyer";
// The platform's service account, a member of the demo group: it sends the contract notices.
inline constexpr const char* kDemoService = "service";
// How many messages of that history there are: more than one page of the room.
inline constexpr std::size_t kDemoHistorySize = 13;

// A voice message's recording of `seconds` of silence, as an AMR file's bytes
// (what a phone sends); empty when it cannot be made.
fnd::Data demoVoice(long seconds);

// Fresh test settings: every key the app reads at launch, in the form it expects.
fnd::Dictionary generateSandboxSettings();
// <home>/Library/sandbox-settings.json.
std::string defaultSettingsPath();
// Where the embedded IM service of `appKey` keeps its state between runs:
// <home>/Library/sandbox-im/<app key>.json.
std::string imServiceStatePath(const std::string& appKey);
// Writes fresh test settings to `path` (mode 0600) unless a file is there. False
// when it cannot be written.
bool ensureSandboxSettings(const std::string& path);

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Loads the settings into AppConfig (making the default file first when no
    // path is given), then starts the stand-ins and points the app at them.
    // False, with the reason on `err`, when the app cannot start.
    bool start(const std::string& settingsPath, std::ostream& err);
    void stop();

    // Null when the settings name an API base of their own.
    sandbox::ApiServer* apiServer() const { return api_.get(); }
    // Null when the settings name an outside XMPP server.
    const std::shared_ptr<sandbox::ImLoopbackService>& imService() const { return im_; }
    // The IM service's file store, where attachments go up and come down.
    // With an outside server it takes the session tokens handed to it: the
    // app user's once the app signed in, a peer's through acceptToken.
    const std::shared_ptr<sandbox::ImLoopbackFileStore>& fileStore() const { return fileStore_; }
    // The demo lawyer writes a text into the demo group now. False before
    // start() and with an outside server, whose own users write.
    bool demoLawyerWrites(const std::string& text);
    // The service account sends a contract notice ("sendtype" "contract") with
    // this text into the demo group now: the room the notice is about is the
    // one it opens. False before start() and with an outside server.
    bool serviceSendsContractNotice(const std::string& text);
    // Why the embedded service did not take what it was last given (it
    // cannot keep or save it); empty when it took it.
    std::string serviceRefusal() const;
    // The demo lawyer sends a voice message of `seconds` (its recording in the
    // file store), or a location, into the demo group now. False as for a text.
    bool demoLawyerSendsVoice(long seconds);
    bool demoLawyerSendsLocation(double latitude, double longitude, const std::string& address);

    // The position the device is at in this run, and its address, from the
    // settings or the demo ones; the app's location services and geocoder
    // hear them from start() on, in both IM modes: no real service is asked.
    double demoLatitude() const { return latitude_; }
    double demoLongitude() const { return longitude_; }
    const std::string& demoAddress() const { return address_; }

private:
    void standInForLocationServices();

    std::unique_ptr<sandbox::ApiServer> api_;
    std::shared_ptr<sandbox::ImLoopbackService> im_;
    std::shared_ptr<sandbox::ImLoopbackFileStore> fileStore_;
    fnd::Data payloadKey_;
    double latitude_ = kDemoLatitude, longitude_ = kDemoLongitude;
    std::string address_ = kDemoAddress;
};

}  // namespace dravo::console
