#pragma once
// The WeChat app-integration library: registration, the installed check,
// requests to the (simulated) WeChat app and its responses.
//
// A request WeChat accepts may come back, when a test chose an answer for its
// kind, as the WeChat app sending the user back through the application's
// openURL ("<app id>://pay/?ret=<code>", "<app id>://oauth?code=..&state=..&ret=..",
// "<app id>://sendmsg?ret=.."). handleOpenURL turns such a URL into the
// response object and hands it to the delegate's onResp.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Object.h"
#include "foundation/URL.h"
#include "foundation/Value.h"

namespace ui {
class ViewController;
}

namespace svc {

inline constexpr const char* WeChatAppBundleId = "com.tencent.xin";

enum WXErrCode : int { WXSuccess = 0, WXErrCodeCommon = -1, WXErrCodeUserCancel = -2, WXErrCodeSentFail = -3,
                       WXErrCodeAuthDeny = -4, WXErrCodeUnsupport = -5 };
enum WXScene : int { WXSceneSession = 0, WXSceneTimeline = 1, WXSceneFavorite = 2 };

// A media object: its kind ("image", "webpage", "music", "video", "emoticon",
// "file", "appExtend") and its fields (imageData, webpageUrl, musicUrl,
// musicDataUrl, videoUrl, emoticonData, fileData, fileExtension, extInfo, url).
struct WXMediaObject {
    std::string kind;
    fnd::Dictionary fields;
};

struct WXMediaMessage {
    std::string title;
    std::string description;
    fnd::Data thumbData;
    std::string mediaTagName;
    std::string messageExt;
    std::string messageAction;
    std::optional<WXMediaObject> mediaObject;
    fnd::Value record() const;
};

class BaseReq : public fnd::Object {
public:
    std::string className() const override { return "BaseReq"; }
    int type = 0;
    std::string openID;
    virtual fnd::Dictionary fields() const { return {{"openID", openID}}; }
};

class PayReq : public BaseReq {
public:
    std::string className() const override { return "PayReq"; }
    std::string partnerId;
    std::string prepayId;
    std::string nonceStr;
    std::uint32_t timeStamp = 0;
    std::string package;
    std::string sign;
    fnd::Dictionary fields() const override;
};

class SendAuthReq : public BaseReq {
public:
    std::string className() const override { return "SendAuthReq"; }
    std::string scope;
    std::string state;
    fnd::Dictionary fields() const override;
};

class SendMessageToWXReq : public BaseReq {
public:
    std::string className() const override { return "SendMessageToWXReq"; }
    bool bText = false;
    std::string text;
    WXMediaMessage message;
    int scene = WXSceneSession;
    fnd::Dictionary fields() const override;
};

class AddCardToWXCardPackageReq : public BaseReq {
public:
    std::string className() const override { return "AddCardToWXCardPackageReq"; }
    fnd::Array cardAry;
    fnd::Dictionary fields() const override { return {{"cardAry", cardAry}}; }
};

class JumpToBizWebviewReq : public BaseReq {
public:
    std::string className() const override { return "JumpToBizWebviewReq"; }
    std::string tousrname;
    std::string extMsg;
    int webType = 0;
    fnd::Dictionary fields() const override { return {{"tousrname", tousrname}, {"extMsg", extMsg}, {"webType", webType}}; }
};

// Requests that come from WeChat.
class GetMessageFromWXReq : public BaseReq {
public:
    std::string className() const override { return "GetMessageFromWXReq"; }
};
class ShowMessageFromWXReq : public BaseReq {
public:
    std::string className() const override { return "ShowMessageFromWXReq"; }
    WXMediaMessage message;
};
class LaunchFromWXReq : public BaseReq {
public:
    std::string className() const override { return "LaunchFromWXReq"; }
    WXMediaMessage message;
};

class BaseResp : public fnd::Object {
public:
    std::string className() const override { return "BaseResp"; }
    int errCode = WXSuccess;
    std::string errStr;
    int type = 0;
    virtual fnd::Dictionary fields() const { return {{"errCode", errCode}, {"errStr", errStr}}; }
};

class PayResp : public BaseResp {
public:
    std::string className() const override { return "PayResp"; }
    std::string returnKey;
};

class SendAuthResp : public BaseResp {
public:
    std::string className() const override { return "SendAuthResp"; }
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> lang;
    std::optional<std::string> country;
};

class SendMessageToWXResp : public BaseResp {
public:
    std::string className() const override { return "SendMessageToWXResp"; }
    std::optional<std::string> lang;
    std::optional<std::string> country;
};

class AddCardToWXCardPackageResp : public BaseResp {
public:
    std::string className() const override { return "AddCardToWXCardPackageResp"; }
    fnd::Array cardAry;
};

// An answer to a GetMessageFromWXReq.
class GetMessageFromWXResp : public BaseResp {
public:
    std::string className() const override { return "GetMessageFromWXResp"; }
    bool bText = false;
    std::string text;
    WXMediaMessage message;
    fnd::Dictionary fields() const override;
};

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq(const BaseReq&) {}
    virtual void onResp(const BaseResp&) {}
};

class WeChatApi {
public:
    static WeChatApi& sharedInstance();

    bool registerApp(const std::string& appId, const std::string& appDescription);
    bool isWXAppInstalled();
    // True when the URL came from WeChat for the registered app; its response
    // (if any) has then reached the delegate.
    bool handleOpenURL(const fnd::URL& url, std::weak_ptr<WXApiDelegate> delegate);
    bool sendReq(const std::shared_ptr<BaseReq>& request);
    bool sendAuthReq(const std::shared_ptr<SendAuthReq>& request, const std::shared_ptr<ui::ViewController>& viewController,
                     std::weak_ptr<WXApiDelegate> delegate);
    bool sendResp(const std::shared_ptr<BaseResp>& response);

    const std::string& registeredAppId() const { return appId_; }

    // --- The simulated WeChat app, set by tests.
    void setInstalled(bool installed) { installed_ = installed; }
    // Whether WeChat takes requests (default: when installed).
    void setAcceptsRequests(std::optional<bool> accepts) { accepts_ = accepts; }
    // How WeChat answers the next requests of each kind; nothing: no answer.
    void setPayAnswer(std::optional<int> errCode) { payAnswer_ = errCode; }
    void setAuthAnswer(std::optional<int> errCode, std::string code = {}, std::string state = {});
    void setMessageAnswer(std::optional<int> errCode) { messageAnswer_ = errCode; }

private:
    void answer(const BaseReq& request);

    std::string appId_;
    bool installed_ = true;
    std::optional<bool> accepts_;
    std::optional<int> payAnswer_;
    std::optional<int> authAnswer_;
    std::string authCode_;
    std::string authState_;
    std::optional<int> messageAnswer_;
};

}  // namespace svc
