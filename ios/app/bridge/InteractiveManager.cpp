/*
 * Implements the script module's exported calls and its per-process instance. Registration runs
 * once as the program loads, and the runtime's factory returns the same object that sharedPtr()
 * holds. The stored-user calls read the login model from ETUIUtil, change it and store it again.
 * The sign-in handoff stores the new user first and then signs the IM client in; it records a
 * failure in imSignInError_ through a weak pointer. The hash calls read their salts from AppConfig
 * before any work; the login and registration hashes are then computed on the global queue.
 */
#include "app/bridge/InteractiveManager.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <random>
#include <utility>

#include "common/config/AppConfig.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETString.h"
#include "common/util/ETUIUtil.h"
#include "common/store/LoginModel.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Singletons.h"
#include "im/ImClient.h"
#include "script/ModuleRegistry.h"
#include "services/QqApi.h"
#include "services/WeChatApi.h"

namespace dravo {

namespace {

// A missing text becomes a null fnd::Value, so isEmptyString decides both the missing and the
// empty case.
bool isEmptyText(const std::optional<std::string>& text) {
    return ETRegularUtil::isEmptyString(text ? fnd::Value(*text) : fnd::Value());
}

// A salt from the settings, or nothing (logged by its setting name only) when
// it is missing: a hash without its salt would be refused by the server, or
// worse, register an account no correctly configured app can sign in to.
std::optional<std::string> salt(const char* setting) {
    std::string value = AppConfig::shared().get(setting);
    // Only an empty value is refused; any other text is used as the salt as it stands.
    if (value.empty()) {
        fnd::log(std::string("InteractiveManager: the setting ") + setting + " is missing; no hash is made");
        return std::nullopt;
    }
    return value;
}

// Ten digits drawn from a generator seeded with the current second, so that
// two calls within one second agree. The generator is our own: the process's
// rand() is left alone.
std::string randDigits() {
    // The seed is the whole second. Calls at 100.2 s and 100.9 s both seed with 100 and return the
    // same ten digits.
    auto seconds = static_cast<long long>(std::floor(fnd::Clock::now()));
    std::minstd_rand generator(static_cast<std::uint32_t>(seconds));
    static constexpr const char* kDigits = "0123456789";
    std::string rand;
    // Each digit is the generator's next value modulo 10, used as an index into kDigits.
    for (int i = 0; i < 10; ++i) rand += kDigits[generator() % 10];
    return rand;
}

// Runs registerModule during static initialisation; the value is kept only to force that call.
const bool registeredAtLoad = InteractiveManager::registerModule();

}  // namespace

std::shared_ptr<InteractiveManager> InteractiveManager::sharedPtr() {
    // The manager is made when the Holder is built, and the Holder is local to this member, so it
    // can name the private Private tag.
    struct Holder {
        std::shared_ptr<InteractiveManager> manager = std::make_shared<InteractiveManager>(Private{});
    };
    // Created on first use under the instance's lock, so two threads get one object.
    static fnd::Shared<Holder> instance;
    return instance.get().manager;
}

// The static Holder keeps its shared pointer alive, so this reference stays valid for the life of
// the process.
InteractiveManager& InteractiveManager::shareInstance() { return *sharedPtr(); }

bool InteractiveManager::registerModule() {
    static std::once_flag once;
    static bool registered = false;
    // call_once makes a repeated call skip registration and return the first outcome kept in
    // `registered`.
    std::call_once(once, [] {
        using M = InteractiveManager;
        // The signature of a method whose last argument is the script's callback.
        auto cb = [](const char* head) { return std::string(head) + "(ScriptCallback)callback"; };
        // The factory returns sharedPtr(), so the runtime works on the same instance as native
        // code.
        registered = script::ModuleRegistry::registerModule(script::moduleClass<M>(
            "InteractiveManager", "",
            {
                script::exportMethod("", "changeUserNickName:(NSString *)nickName", &M::changeUserNickName),
                script::exportMethod("", "changeUserHead:(NSString *)userHead", &M::changeUserHead),
                script::exportMethod("", "loginoutCall", &M::loginoutCall),
                script::exportMethod("",
                                     "loginCallWithUserName:(NSString *)userName andHeadUrl:(NSString *)headUrl "
                                     "andToken:(NSString *)token andParleId:(NSString *)parleId",
                                     &M::loginCallWithUserName),
                script::exportMethod("", cb("isWXAppInstalled:"), &M::isWXAppInstalled),
                script::exportMethod("", cb("isQQInstalled:"), &M::isQQInstalled),
                script::exportMethod("", cb("getRenewTokenWithToken:(NSString *)token callback:"),
                                     &M::getRenewTokenWithToken),
                script::exportMethod("", cb("getLoginPassAndRand:(NSString *)passWord callback:"),
                                     &M::getLoginPassAndRand),
                script::exportMethod("", cb("getRegistPassAndRand:(NSString *)passWord callback:"),
                                     &M::getRegistPassAndRand),
                script::exportMethod("", "gotoZhiChiRoom", &M::gotoZhiChiRoom),
                script::exportMethod("",
                                     "gotoChatRoomWithGroupId:(NSString *)groupId andMobile:(NSString *)mobile "
                                     "andSid:(NSString *)sid",
                                     &M::gotoChatRoomWithGroupId),
                script::exportMethod("",
                                     "shareTarget:(NSString *)title andContent:(NSString *)content "
                                     "andImgUrl:(NSString *)imgUrl andContentUrl:(NSString *)contentUrl",
                                     &M::shareTarget),
                script::exportMethod("", cb("gotoWeiXinLogin:"), &M::gotoWeiXinLogin),
                script::exportMethod("", cb("gotoQQLogin:"), &M::gotoQQLogin),
                script::exportMethod("",
                                     cb("gotoAliPay:(NSString *)pid andOid:(NSString *)oid andAmt:(NSString *)amt "
                                        "andProductName:(NSString *)productName callback:"),
                                     &M::gotoAliPay),
                script::exportMethod("", "gotoWeiXinPay:(NSString *)prepay_id andNonceStr:(NSString *)nonce_str",
                                     &M::gotoWeiXinPay),
            },
            std::function<std::shared_ptr<M>()>([] { return M::sharedPtr(); })));
    });
    return registered;
}

// ---- the stored user

void InteractiveManager::changeUserNickName(std::optional<std::string> nickName) {
    // The whole model is stored again with setLoginModel after one field changes; a missing text
    // is stored as missing.
    auto model = ETUIUtil::getLoginModel();
    if (!model) return;
    model->userName = std::move(nickName);
    ETUIUtil::setLoginModel(model);
}

void InteractiveManager::changeUserHead(std::optional<std::string> userHead) {
    auto model = ETUIUtil::getLoginModel();
    if (!model) return;
    model->userHead = std::move(userHead);
    ETUIUtil::setLoginModel(model);
}

void InteractiveManager::loginoutCall() { im::ImClient::sharedClient().logoffWithUnbindDeviceToken(true); }

void InteractiveManager::loginCallWithUserName(std::optional<std::string> userName, std::optional<std::string> headUrl,
                                               std::optional<std::string> token, std::optional<std::string> parleId) {
    // Both resets come before the checks, so even an empty token or IM id removes the previous
    // user and clears the old IM error.
    ETUIUtil::removeLoginModel();
    imSignInError_.reset();
    if (isEmptyText(token) || isEmptyText(parleId)) return;

    ETUIUtil::setLoginModel(LoginModel::getUserModelWithUserName(userName, headUrl, token, parleId));

    // The IM id is read back from the stored model rather than from parleId, so the IM sign-in
    // uses what storage actually kept.
    auto stored = ETUIUtil::getLoginModel();
    if (!stored || isEmptyText(stored->parleId)) return;
    const std::string& imId = *stored->parleId;
    // The stored IM id is passed as both of the first two arguments.
    im::ImClient::sharedClient().loginWithUsername(
        imId, imId,
        [weak = std::weak_ptr<InteractiveManager>(sharedPtr())](const fnd::Dictionary& info,
                                                                  const std::optional<im::ImError>& error) {
            // An empty info dictionary also counts as a failure, even when no error is given.
            if (error || info.empty()) {
                // Nothing reaches the script; the stored user stays signed in
                // natively, and the chat screens say the chat is not.
                fnd::log("InteractiveManager: IM sign-in failed (code " + std::to_string(error ? error->code : 0) +
                         ")");
                // With an error, that error is kept; with an empty info and no error, NotLoggedIn
                // is kept instead.
                if (auto self = weak.lock()) self->imSignInError_ = error.value_or(im::ImError(im::ImErrorCode::NotLoggedIn));
                return;
            }
            auto& client = im::ImClient::sharedClient();
            // The push options are read, their display style is changed, and the whole set is
            // written back.
            im::ImPushOptions options = client.pushNotificationOptions();
            options.displayStyle = im::ImPushDisplayStyle::MessageSummary;
            client.updatePushOptions(options);
            // The import into the new database runs before the load from it.
            client.chatManager().importDataToNewDatabase();
            client.chatManager().loadDataFromDatabase();
            // After a restart the script repeats the handoff; the client must not
            // sign in on its own meanwhile.
            client.setIsAutoLoginEnabled(false);
        });
}

// ---- installed apps

void InteractiveManager::isWXAppInstalled(script::Callback callback) {
    // The script gets a one-element list holding "YES" or "NO".
    callback({svc::WeChatApi::sharedInstance().isWXAppInstalled() ? "YES" : "NO"});
}

void InteractiveManager::isQQInstalled(script::Callback callback) {
    callback({svc::QqApi::sharedInstance().isQQInstalled() ? "YES" : "NO"});
}

// ---- hashes

void InteractiveManager::getRenewTokenWithToken(std::optional<std::string> token, script::Callback callback) {
    std::string renewToken;
    if (!isEmptyText(token)) {
        // A missing salt ends the call without any callback, while an empty token still calls back
        // with "".
        auto renewSalt = salt(config::RenewTokenSalt);
        if (!renewSalt) return;
        renewToken = ETString::md5(*token + *renewSalt);
    }
    callback({fnd::Dictionary{{"renewToken", renewToken}}});
}

void InteractiveManager::getLoginPassAndRand(std::optional<std::string> passWord, script::Callback callback) {
    // An empty password gets no callback at all.
    if (isEmptyText(passWord)) return;
    // Settings are read here, on the main queue, and handed to the task.
    auto passwordSalt = salt(config::PasswordSalt);
    auto loginSalt = salt(config::LoginSalt);
    if (!passwordSalt || !loginSalt) return;
    // The password and salts are moved into the task, so it uses its own strings rather than the
    // caller's.
    fnd::dispatch::globalQueue().async([password = std::move(*passWord), passwordSalt = std::move(*passwordSalt),
                                        loginSalt = std::move(*loginSalt), callback = std::move(callback)] {
        // The digits are drawn when the task runs, seeded with the second in which it runs.
        std::string rand = randDigits();
        std::string first = ETString::md5(password + passwordSalt);
        // For rand "0123456789", substr(3, 4) is "3456", so hash = md5(first + "3456" +
        // loginSalt).
        std::string hash = ETString::md5(first + rand.substr(3, 4) + loginSalt);
        callback({fnd::Dictionary{{"rand", rand}, {"password", hash}}});
    });
}

void InteractiveManager::getRegistPassAndRand(std::optional<std::string> passWord, script::Callback callback) {
    std::optional<std::string> passwordSalt;
    // The salt is read only for a non-empty password; with a missing salt, nothing is queued and
    // no callback comes.
    if (!isEmptyText(passWord)) {
        passwordSalt = salt(config::PasswordSalt);
        if (!passwordSalt) return;
    }
    fnd::dispatch::globalQueue().async(
        [password = std::move(passWord), passwordSalt = std::move(passwordSalt), callback = std::move(callback)] {
            // passwordSalt is set only when the password was non-empty, so *password is then
            // present; otherwise the hash is "".
            std::string hash = passwordSalt ? ETString::md5(*password + *passwordSalt) : std::string();
            callback({fnd::Dictionary{{"password", hash}}});
        });
}

// ---- chats

void InteractiveManager::gotoZhiChiRoom() { fnd::NotificationCenter::defaultCenter().post(kZhiChiRoomNotification); }

void InteractiveManager::gotoChatRoomWithGroupId(std::optional<std::string> groupId, std::optional<std::string> mobile,
                                                 std::optional<std::string> sid) {
    // groupId and sid are required, or nothing is posted; a missing mobile is sent as "".
    if (isEmptyText(groupId) || isEmptyText(sid)) return;
    fnd::NotificationCenter::defaultCenter().post(
        kChatRoomNotification, nullptr,
        fnd::Dictionary{{"groupId", *groupId}, {"mobile", mobile.value_or("")}, {"sid", *sid}});
}

}  // namespace dravo
