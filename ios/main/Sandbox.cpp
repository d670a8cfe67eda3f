#include "main/Sandbox.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <iterator>
#include <optional>
#include <utility>

#include "common/config/AppConfig.h"
#include "common/util/InputExcerpt.h"
#include "chat-kit/voice/AmrFileCodec.h"
#include "foundation/Base64.h"
#include "foundation/Paths.h"
#include "foundation/Dispatch.h"
#include "im/ImClient.h"
#include "im/ImCodec.h"
#include "im/ImMessage.h"
#include "im/ImOptions.h"
#include "im/ImXmppTransport.h"
#include "maps/Geocoder.h"
#include "maps/Location.h"
#include "sandbox/ApiServer.h"
#include "sandbox/im/ImLoopbackFileStore.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"
#include "services/AlipayKit.h"

namespace dravo::console {

namespace {

constexpr const char* kChatDomain = "im.sandbox.local";
constexpr const char* kGroupDomain = "conference.im.sandbox.local";
constexpr const char* kImAppKey = "dravo#sandbox1";  // org#app, 14 characters like the issued ones
// The IM service's file store; it answers in this process, so the name need not resolve.
constexpr const char* kFileStoreBase = "http://files.im.sandbox.local";

const fnd::Dictionary& demoLawyerExt() {
    static const fnd::Dictionary ext{{"PLNICK", fnd::Value("张律师")}};
    return ext;
}

// A message a member writes into the demo group, as the member's own client
// would send it; under `id` when one is given, else under a fresh one.
std::optional<im::ImStanza> demoGroupMessage(sandbox::ImLoopbackService& service, const fnd::Data& payloadKey,
                                             const std::string& sender, const fnd::Dictionary& ext,
                                             std::shared_ptr<im::ImMessageBody> body, const std::string& id = {}) {
    auto message = im::ImMessage::create(kDemoGroup, {std::move(body)});
    if (!id.empty()) message->setMessageId(id);
    message->setMessageType(im::ImMessageType::GroupChat);
    message->setFrom(sender);
    message->setExt(ext);
    return im::ImCodec::messageStanza(service.addressing(), *message, im::ImCodec::payload(*message), payloadKey);
}

// Written now: the members' clients take it as a new message, as from a phone.
bool writeToDemoGroup(sandbox::ImLoopbackService& service, const fnd::Data& payloadKey, const std::string& sender,
                      const fnd::Dictionary& ext, std::shared_ptr<im::ImMessageBody> body) {
    auto stanza = demoGroupMessage(service, payloadKey, sender, ext, std::move(body));
    return stanza && service.sendToGroup(kDemoGroup, sender, *stanza);
}

// Written at `sentAtMs`, filed as the group's history under `id`.
bool postAsDemoLawyer(sandbox::ImLoopbackService& service, const fnd::Data& payloadKey, const std::string& text,
                      long long sentAtMs, const std::string& id) {
    auto stanza =
        demoGroupMessage(service, payloadKey, kDemoLawyer, demoLawyerExt(), im::ImMessageBody::text(text), id);
    return stanza && service.postToGroup(kDemoGroup, kDemoLawyer, *stanza, sentAtMs);
}

// The demo lawyer's messages in the demo group, oldest first, by how long ago
// they were written: days apart, and within a day some close together, so the
// room shows time rows between them and pages back through them. Each line
// is posted under an id of its own, the same in every service seeded with
// it: the history a client kept from an earlier service is these messages
// again, not new ones.
void seedDemoHistory(sandbox::ImLoopbackService& service, const fnd::Data& payloadKey) {
    struct Line {
        double secondsAgo;
        const char* text;
    };
    constexpr double kDay = 86400;
    static const Line lines[] = {
        {3 * kDay, "您好，我是您的律师，合同的问题可以随时在这里问我。"},
        {3 * kDay - 30, "请先把合同的扫描件发给我。"},
        {3 * kDay - 100, "收到后我会在两个工作日内给出审核意见。"},
        {2 * kDay + 3600, "合同已收到，正在审核。"},
        {2 * kDay + 3560, "第五条的付款期限对您不利，建议修改。"},
        {2 * kDay + 3300, "违约金的比例也偏高。"},
        {kDay + 7200, "修改稿已经上传到合同页，请查看。"},
        {kDay + 7180, "如有疑问可以直接电话联系我。"},
        {kDay + 6600, "对方已经同意修改第五条。"},
        {3600, "今天下午我会把最终稿发给您。"},
        {3560, "签署前请再核对一下双方的信息。"},
        {1800, "最终稿已上传。"},
        {600, "还有其他问题吗？"},
    };
    static_assert(std::size(lines) == kDemoHistorySize);
    const double now = fnd::Clock::now();
    for (std::size_t i = 0; i < std::size(lines); ++i)
        postAsDemoLawyer(service, payloadKey, lines[i].text, static_cast<long long>((now - lines[i].secondsAgo) * 1000),
                         "demo-history-" + std::to_string(i + 1));
}

fnd::Data randomBytes(std::size_t n) {
    fnd::Data data{std::vector<std::uint8_t>(n)};
    if (RAND_bytes(data.bytes.data(), static_cast<int>(n)) != 1) return {};
    return data;
}

// `n` characters drawn evenly from `alphabet`; empty when the system has no randomness.
std::string randomText(std::size_t n, std::string_view alphabet) {
    std::string out;
    const std::size_t limit = 256 - 256 % alphabet.size();  // no bias towards the first characters
    while (out.size() < n) {
        fnd::Data chunk = randomBytes(n);
        if (chunk.empty()) return {};
        for (std::uint8_t b : chunk.bytes)
            if (b < limit && out.size() < n) out += alphabet[b % alphabet.size()];
    }
    return out;
}

constexpr std::string_view kHex = "0123456789abcdef";
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kUpperAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Printable ASCII without quotes and backslash, so that a salt reads the same in any file format.
constexpr std::string_view kSaltCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%&()*+,-./:;<=>?@[]^_{|}~";

// A 2048-bit RSA key as base64 of its PKCS #8 DER form; empty on failure.
std::string rsaPrivateKey() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (!key) return {};
    std::string out;
    if (PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key)) {
        unsigned char* der = nullptr;
        const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
        if (length > 0) {
            out = fnd::base64::encode(fnd::Data(std::vector<std::uint8_t>(der, der + length)));
            OPENSSL_clear_free(der, static_cast<std::size_t>(length));
        }
        PKCS8_PRIV_KEY_INFO_free(info);
    }
    EVP_PKEY_free(key);
    return out;
}

// ---- an outside XMPP server

constexpr unsigned short kDefaultXmppPort = 5222;

struct OutsideServer {
    std::string host;  // empty: the embedded IM service
    unsigned short port = kDefaultXmppPort;
    std::string chatDomain, groupDomain;
    std::string trustedCertificate;  // a PEM file; empty: the system's trust only
};

// The outside XMPP server the settings name (none without "im.host"); false,
// with the reason, when they name it in a form that cannot be used.
bool readOutsideServer(const AppConfig& config, OutsideServer& server, std::string& why) {
    server.host = config.get(sandboxSetting::ImHost);
    if (server.host.empty()) return true;
    const std::string port = config.get(sandboxSetting::ImPort);
    if (!port.empty()) {
        const bool digits = port.size() <= 5 && std::all_of(port.begin(), port.end(), [](unsigned char c) {
            return std::isdigit(c);
        });
        const long value = digits ? std::stol(port) : 0;
        if (value < 1 || value > 65535) {
            why = std::string("the setting ") + sandboxSetting::ImPort + " is not a port number: " + inputExcerpt(port);
            return false;
        }
        server.port = static_cast<unsigned short>(value);
    }
    server.trustedCertificate = config.get(sandboxSetting::ImTrustedCertificate);
    if (!server.trustedCertificate.empty() && !fnd::files::exists(server.trustedCertificate)) {
        why = std::string("the setting ") + sandboxSetting::ImTrustedCertificate + " names no file: " +
              inputExcerpt(server.trustedCertificate);
        return false;
    }
    server.chatDomain = config.get(sandboxSetting::ImChatDomain);
    server.groupDomain = config.get(sandboxSetting::ImGroupDomain);
    for (const auto& [key, value] : {std::pair{sandboxSetting::ImChatDomain, &server.chatDomain},
                                     std::pair{sandboxSetting::ImGroupDomain, &server.groupDomain}}) {
        if (value->empty()) {
            why = std::string("the setting ") + sandboxSetting::ImHost + " needs " + key + " too";
            return false;
        }
    }
    return true;
}

// A host on this machine: the only one a stream may reach unencrypted, as it
// carries the password or the session token.
bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// A setting in decimal degrees within [-limit, limit]; `fallback` when it is not set.
bool readDegrees(const AppConfig& config, const char* key, double limit, double fallback, double& value,
                 std::string& why) {
    const std::string text = config.get(key);
    if (text.empty()) {
        value = fallback;
        return true;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(value >= -limit && value <= limit)) {
        why = std::string("the setting ") + key + " is not a number of degrees within ±" +
              std::to_string(static_cast<int>(limit)) + ": " + inputExcerpt(text);
        return false;
    }
    return true;
}

// How near to the demo position a looked-up place must be for the geocoding stand-in to name it.
constexpr double kAddressRadiusMetres = 100;

}  // namespace

fnd::Data demoVoice(long seconds) {
    if (seconds < 1) return {};
    // Silence at the recorder's format, encoded as the voice messages are.
    const std::string folder = fnd::paths::join(fnd::paths::tmp(), "sandbox-voice");
    fnd::files::createDirectory(folder);
    const std::string wav = fnd::paths::join(folder, "silence.wav"), amr = fnd::paths::join(folder, "silence.amr");
    const auto frames = static_cast<std::uint32_t>(seconds * 8000 / kAmrSamplesPerFrame);
    std::FILE* file = std::fopen(wav.c_str(), "wb");
    if (!file) return {};
    bool written = write_wav_header(file, frames);
    const std::vector<unsigned char> silence(static_cast<std::size_t>(kAmrSamplesPerFrame) * 2, 0);
    for (std::uint32_t i = 0; written && i < frames; ++i)
        written = std::fwrite(silence.data(), 1, silence.size(), file) == silence.size();
    written = std::fclose(file) == 0 && written;
    const bool encoded = written && convert_wav_file_to_amr(wav.c_str(), amr.c_str(), 1, 16) > 0;
    auto bytes = encoded ? fnd::files::read(amr) : std::nullopt;
    fnd::files::remove(wav);
    fnd::files::remove(amr);
    return bytes.value_or(fnd::Data{});
}

fnd::Dictionary generateSandboxSettings() {
    fnd::Dictionary s;
    s[config::ShareAppKey] = randomText(24, kHex);
    s[config::ShareRedirectURL] = "https://sns.example.com/";
    s[config::WeChatAppId] = "wx" + randomText(16, kHex);
    s[config::WeChatAppSecret] = randomText(32, kHex);
    s[config::QqAppId] = "1" + randomText(9, kDigits);
    s[config::QqAppKey] = randomText(16, kAlnum);
    s[config::ImAppKey] = kImAppKey;
    s[config::ImServiceAccount] = kDemoService;
    s[config::CustomerServiceKey] = randomText(32, kHex);
    s[config::PasswordSalt] = randomText(10, kSaltCharacters);
    s[config::LoginSalt] = randomText(12, kSaltCharacters);
    s[config::RenewTokenSalt] = randomText(15, kSaltCharacters);
    s[config::AlipayPartner] = "2088" + randomText(12, kDigits);
    s[config::AlipaySeller] = "seller-" + randomText(8, kDigits) + "@example.com";
    s[config::AlipayShowUrl] = "m.example.com";
    s[config::AlipayPrivateKey] = rsaPrivateKey();
    s[config::WeChatPayMerchantId] = "1" + randomText(9, kDigits);
    s[config::WeChatPayApiKey] = randomText(32, kUpperAlnum);
    s[sandboxSetting::ImPayloadKey] = fnd::base64::encode(randomBytes(32));
    char degrees[32];
    std::snprintf(degrees, sizeof degrees, "%.4f", kDemoLatitude);
    s[sandboxSetting::DemoLatitude] = std::string(degrees);
    std::snprintf(degrees, sizeof degrees, "%.4f", kDemoLongitude);
    s[sandboxSetting::DemoLongitude] = std::string(degrees);
    s[sandboxSetting::DemoAddress] = kDemoAddress;
    return s;
}

std::string defaultSettingsPath() { return fnd::paths::join(fnd::paths::library(), "sandbox-settings.json"); }

std::string imServiceStatePath(const std::string& appKey) {
    std::string name = appKey;
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return fnd::paths::join(fnd::paths::join(fnd::paths::library(), "sandbox-im"), name + ".json");
}

bool ensureSandboxSettings(const std::string& path) {
    if (fnd::files::exists(path)) return true;
    const fnd::Dictionary settings = generateSandboxSettings();
    for (const auto& [key, value] : settings)
        if (value.isString() && value.stringValue().empty()) return false;  // no randomness or no key
    fnd::files::createDirectory(fnd::paths::deletingLastPathComponent(path));
    return fnd::files::write(path, fnd::Value(settings).toJSON(), 0600);
}

Sandbox::Sandbox() = default;

Sandbox::~Sandbox() { stop(); }

bool Sandbox::start(const std::string& settingsPath, std::ostream& err) {
    auto& config = AppConfig::shared();
    std::string path = settingsPath;
    if (path.empty()) {
        path = defaultSettingsPath();
        if (!ensureSandboxSettings(path)) {
            err << "dravo: cannot create the sandbox settings " << inputExcerpt(path) << "\n";
            return false;
        }
    }
    if (std::string why; !config.loadFromFile(path, &why)) {
        err << "dravo: " << why << "\n";
        return false;
    }
    OutsideServer outside;
    if (std::string why; !readOutsideServer(config, outside, why)) {
        err << "dravo: " << why << "\n";
        return false;
    }

    if (std::string why; !readDegrees(config, sandboxSetting::DemoLatitude, 90, kDemoLatitude, latitude_, why) ||
                         !readDegrees(config, sandboxSetting::DemoLongitude, 180, kDemoLongitude, longitude_, why)) {
        err << "dravo: " << why << "\n";
        return false;
    }
    if (const std::string address = config.get(sandboxSetting::DemoAddress); !address.empty()) address_ = address;
    standInForLocationServices();

    if (config.get(config::ApiBase).empty()) {
        api_ = std::make_unique<sandbox::ApiServer>();
        if (!api_->start(0)) {
            err << "dravo: the sandbox API server could not start on the loopback address\n";
            api_.reset();
            return false;
        }
        config.set(config::ApiBase, api_->apiBase());
        if (config.get(config::WebBase).empty()) config.set(config::WebBase, api_->webBase());
    }

    const std::string imAppKey = config.get(config::ImAppKey);
    im::ImOptions options;
    if (auto key = fnd::base64::decode(config.get(sandboxSetting::ImPayloadKey)); key && key->size() == 32)
        options.payloadKey = *key;
    payloadKey_ = options.payloadKey;
    if (outside.host.empty()) {
        // Settings made before the service account was one of them still hear
        // the embedded service's contract notices.
        if (config.get(config::ImServiceAccount).empty()) config.set(config::ImServiceAccount, kDemoService);
        im_ = std::make_shared<sandbox::ImLoopbackService>(im::ImAddressing{imAppKey, kChatDomain, kGroupDomain});
        // The embedded IM service lives on in the home folder, as a hosted one
        // would: a relaunch finds its accounts and history where they were. A
        // home whose state is gone gets a new service, seeded with the demo
        // history, and keeps the client's store with what the user wrote,
        // unsent texts included: the service's ids are random, so the new
        // one's do not repeat the old one's, and the history is posted under
        // the same ids in every service.
        // A state file that is not one (a write cut short, other bytes) is
        // moved aside as it is, and the service starts as one whose state is
        // gone.
        const std::string statePath = imServiceStatePath(imAppKey);
        const bool earlier = fnd::files::exists(statePath);
        std::string damaged;
        const bool kept = im_->keepStateIn(statePath, &damaged);
        if (!damaged.empty()) {
            err << "dravo: the IM service's state " << inputExcerpt(statePath)
                << " cannot be read; it is kept beside it as "
                << inputExcerpt(fnd::paths::lastPathComponent(damaged))
                << " and the service starts again with the demo history\n";
        } else if (earlier && !kept) {
            err << "dravo: cannot read the IM service's state " << inputExcerpt(statePath) << "\n";
            im_.reset();
            return false;
        }
        im_->addUser(kDemoLawyer, randomText(24, "abcdefghijklmnopqrstuvwxyz0123456789"));
        im_->addUser(kDemoService, randomText(24, "abcdefghijklmnopqrstuvwxyz0123456789"));
        if (!kept) {
            im_->addUser(kDemoUser, kDemoUser);
            im_->createGroup(kDemoGroup, "咨询室", {kDemoUser, kDemoLawyer, kDemoService});
            seedDemoHistory(*im_, payloadKey_);
        }
        // The sandbox's API signs in any user name; the IM account of each is
        // made at the first sign-in, with the IM id as its password, as the
        // platform does when a user signs up, and joins the demo service's group.
        im_->setSignUp([](sandbox::ImLoopbackService& service, const std::string& user) {
            service.addToGroup(kDemoGroup, user);
        });
        options.chatDomain = kChatDomain;
        options.groupDomain = kGroupDomain;
        options.transport = std::make_shared<sandbox::ImLoopbackTransport>(im_);
    } else {
        im::ImXmppTransport::Options xmpp;
        xmpp.addressing = im::ImAddressing{imAppKey, outside.chatDomain, outside.groupDomain};
        xmpp.host = outside.host;
        xmpp.port = outside.port;
        xmpp.allowPlaintext = isLoopbackHost(outside.host);
        xmpp.trustedCertificateFile = outside.trustedCertificate;
        options.chatDomain = outside.chatDomain;
        options.groupDomain = outside.groupDomain;
        options.transport = std::make_shared<im::ImXmppTransport>(std::move(xmpp));
    }
    // Pictures, voice, video and files travel through the service's file store.
    fileStore_ = std::make_shared<sandbox::ImLoopbackFileStore>(im_, kFileStoreBase, imAppKey);
    options.fileStoreBaseURL = kFileStoreBase;
    options.attachmentTransport = fileStore_;
    auto& client = im::ImClient::sharedClient();
    im::ImChatManager::SignInObserver tokenToStore;
    if (!outside.host.empty()) {
        // The outside server issues the session tokens: the store learns the app user's at each sign-in.
        tokenToStore = [store = std::weak_ptr<sandbox::ImLoopbackFileStore>(fileStore_)](const std::string& user,
                                                                                         const std::string& token) {
            if (auto s = store.lock()) s->acceptToken(token, user);
        };
    }
    client.chatManager().setSignInObserver(std::move(tokenToStore));
    client.setOptions(std::move(options));

    // The simulated Alipay app confirms every payment, as the sandbox's user would.
    svc::AlipayKit::defaultService().setPaymentAnswer("9000", "");
    return true;
}

bool Sandbox::demoLawyerWrites(const std::string& text) {
    return im_ && writeToDemoGroup(*im_, payloadKey_, kDemoLawyer, demoLawyerExt(), im::ImMessageBody::text(text));
}

bool Sandbox::demoLawyerSendsVoice(long seconds) {
    if (!im_ || !fileStore_ || seconds < 1) return false;
    fnd::Data recording = demoVoice(seconds);
    if (recording.empty()) return false;
    const long long length = static_cast<long long>(recording.size());
    const std::string name = "lawyer.amr";
    auto kept = fileStore_->keep(std::move(recording), name);
    // The body as it comes from the lawyer's phone: the file in the store, nothing on this device.
    im::ImMessageBody::Fields fields;
    fields.type = im::ImMessageBodyType::Voice;
    fields.displayName = name;
    fields.remotePath = kept.url;
    fields.secret = kept.secret;
    fields.duration = seconds;
    fields.fileLength = length;
    return writeToDemoGroup(*im_, payloadKey_, kDemoLawyer, demoLawyerExt(), std::make_shared<im::ImMessageBody>(fields));
}

bool Sandbox::demoLawyerSendsLocation(double latitude, double longitude, const std::string& address) {
    return im_ && maps::LocationCoordinate2DIsValid({latitude, longitude}) &&
           writeToDemoGroup(*im_, payloadKey_, kDemoLawyer, demoLawyerExt(),
                            im::ImMessageBody::location(latitude, longitude, address));
}

bool Sandbox::serviceSendsContractNotice(const std::string& text) {
    // The mark is the server side's; the app only reads it.
    const fnd::Dictionary ext{{"PLNICK", fnd::Value("法律服务平台")}, {"sendtype", fnd::Value("contract")}};
    return im_ && writeToDemoGroup(*im_, payloadKey_, kDemoService, ext, im::ImMessageBody::text(text));
}

std::string Sandbox::serviceRefusal() const { return im_ ? im_->lastRefusal() : std::string(); }

void Sandbox::standInForLocationServices() {
    // The sandbox's user lets the app locate the device, as he confirms its payments.
    auto& services = maps::LocationServices::shared();
    services.setAuthorizationStatus(maps::AuthorizationStatus::AuthorizedWhenInUse);
    const maps::LocationCoordinate2D here{latitude_, longitude_};
    services.simulateLocation(here);
    maps::GeocodingService::shared().setAnswerer([here, address = address_](maps::LocationCoordinate2D asked) {
        std::vector<std::shared_ptr<maps::Placemark>> places;
        if (maps::Location(asked).distanceFromLocation(maps::Location(here)) <= kAddressRadiusMetres)
            places.push_back(std::make_shared<maps::Placemark>(asked, address));
        return places;
    });
}

void Sandbox::stop() {
    if (api_) api_->stop();
    api_.reset();
}

}  // namespace dravo::console
