#pragma once
// The one native module the script bundle calls ("InteractiveManager"): the
// sign-in handoff to native storage and the IM client, the password and token
// hashes the script sends to the API server, the WeChat and QQ installed
// checks, and the entries into the customer-service chat and the consultation
// room; then sharing, social sign-in, Alipay and WeChat Pay, and the events
// raised to the script ("didRecvMessageResponse", "didRecvAuthResponse",
// "WXPayResult", "text"; dropped while no runtime is attached).
//
// There is one instance per process: the script runtime attaches the same
// object that shareInstance() hands out. Exported methods run on the main
// queue; the login and registration hashes move to the global queue and call
// back from there. Tokens, passwords and hashes are never logged.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Object.h"
#include "im/ImError.h"
#include "script/BridgeModule.h"
#include "script/Callback.h"
#include "services/SocialShareKit.h"
#include "services/WeChatApi.h"
#include "ui/AlertView.h"

namespace dravo {

class RSADataSigner;

class InteractiveManager : public fnd::Object,
                           public script::BridgeModule,
                           public svc::SocialUIDelegate,
                           public svc::WXApiDelegate,
                           public ui::AlertViewDelegate {
    struct Private {};

public:
    // Posted by gotoChatRoomWithGroupId with the userInfo {"groupId", "mobile",
    // "sid"} (all text); the home screen opens the consultation room.
    static constexpr const char* kChatRoomNotification = "跳转即时聊天";
    // Posted by gotoZhiChiRoom without object or userInfo; the home screen opens
    // the customer-service chat.
    static constexpr const char* kZhiChiRoomNotification = "跳转智齿客服";
    // The app's own URL scheme the Alipay app returns a payment result on.
    static constexpr const char* kAlipayScheme = "DravoAppAlipay";

    static InteractiveManager& shareInstance();
    static std::shared_ptr<InteractiveManager> sharedPtr();

    // Only shareInstance() makes one.
    explicit InteractiveManager(Private) {}
    std::string className() const override { return "InteractiveManager"; }

    // ---- exported to the script, in export order
    // 1, 2: change the stored user's name or avatar (as given, even empty);
    // nothing when nobody is stored.
    void changeUserNickName(std::optional<std::string> nickName);
    void changeUserHead(std::optional<std::string> userHead);
    // 3: signs the IM client off (unbinding the push token); the stored user stays.
    void loginoutCall();
    // 4: the sign-in handoff. The stored user is replaced; without a token or an
    // IM id nobody is stored and no IM sign-in is tried.
    void loginCallWithUserName(std::optional<std::string> userName, std::optional<std::string> headUrl,
                               std::optional<std::string> token, std::optional<std::string> parleId);
    // How the IM sign-in of the last handoff failed; nothing once it
    // succeeded, while it is under way, or without a handoff. The chat screens
    // tell the user from it that the chat is not signed in.
    std::optional<im::ImError> imSignInError() const { return imSignInError_; }
    // 5, 6: ["YES"] or ["NO"].
    void isWXAppInstalled(script::Callback callback);
    void isQQInstalled(script::Callback callback);
    // 7: [{"renewToken": md5(token + renewal salt), or "" for an empty token}].
    void getRenewTokenWithToken(std::optional<std::string> token, script::Callback callback);
    // 8: [{"rand": 10 digits, "password": hash}] from the global queue; no
    // callback for an empty password.
    void getLoginPassAndRand(std::optional<std::string> passWord, script::Callback callback);
    // 9: [{"password": md5(password + password salt), or "" for an empty one}]
    // from the global queue.
    void getRegistPassAndRand(std::optional<std::string> passWord, script::Callback callback);
    // 10, 11: ask the home screen to open a chat (see the notifications above).
    void gotoZhiChiRoom();
    void gotoChatRoomWithGroupId(std::optional<std::string> groupId, std::optional<std::string> mobile,
                                 std::optional<std::string> sid);
    // 12: the share sheet; each non-empty piece replaces the shared share data's.
    // 13, 14: [{"userName", "userId", "iconURL"}] once signed in (code 200), else
    // no callback. 15: [{"status", "timeStamp", "amt"}] once Alipay answers.
    // 16: sends a signed WeChat Pay request; the outcome comes as "WXPayResult".
    void shareTarget(std::optional<std::string> title, std::optional<std::string> content,
                     std::optional<std::string> imgUrl, std::optional<std::string> contentUrl);
    void gotoWeiXinLogin(script::Callback callback);
    void gotoQQLogin(script::Callback callback);
    void gotoAliPay(std::optional<std::string> pid, std::optional<std::string> oid, std::optional<std::string> amt,
                    std::optional<std::string> productName, script::Callback callback);
    void gotoWeiXinPay(std::optional<std::string> prepay_id, std::optional<std::string> nonce_str);

    // ---- native entry points
    // A WeChat Pay return URL, handed to the WeChat library with this module as
    // the receiver of its response. The library's answer.
    bool handleOpenURL(const fnd::URL& url);
    // WeChat's responses: share, sign-in and payment events to the script.
    void onResp(const svc::BaseResp& resp) override;
    // Raises "text" for any WeChat Pay status.
    void wxPayStatusCallJs(const std::string& status);
    // The share sheet's outcome; only logged.
    void didFinishShare(const svc::SocialResponse& response) override;

    // Registers the module with the script runtime; done once when the program
    // loads, and harmless to repeat. True once registered.
    static bool registerModule();

private:
    // The merchant key is read and checked once, not for every order; a new key
    // in the settings gets a signer of its own.
    std::shared_ptr<RSADataSigner> alipaySigner_;
    std::optional<im::ImError> imSignInError_;
};

}  // namespace dravo
