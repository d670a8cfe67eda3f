/*
 * Holds small builders for the WeChat library's message objects and the WeChat Pay helpers.
 * requestWithText and responseWithText put either plain text or a media message in place,
 * depending on bText. messageWithTitle fills a media message and turns the thumb into PNG data.
 * The pay helpers give the status text, the 32-bit timestamp, and the text that is signed.
 */
#include "app/wechat/WXApiExtensions.h"

#include <cmath>

#include "foundation/Dispatch.h"
#include "ui/Image.h"

namespace dravo::WXApiExtensions {

std::shared_ptr<svc::GetMessageFromWXResp> responseWithText(const std::string& text,
                                                             const std::optional<svc::WXMediaMessage>& message,
                                                             bool bText) {
    auto response = std::make_shared<svc::GetMessageFromWXResp>();
    response->bText = bText;
    // Only one payload is set, chosen by bText. When bText is false and no message is given, the
    // result carries neither text nor a message.
    if (bText)
        response->text = text;
    else if (message)
        response->message = *message;
    return response;
}

std::shared_ptr<svc::SendMessageToWXReq> requestWithText(const std::string& text,
                                                         const std::optional<svc::WXMediaMessage>& message, bool bText,
                                                         int scene) {
    auto request = std::make_shared<svc::SendMessageToWXReq>();
    request->bText = bText;
    if (bText)
        request->text = text;
    else if (message)
        request->message = *message;
    // The scene is set in both modes.
    request->scene = scene;
    return request;
}

svc::WXMediaMessage messageWithTitle(const std::string& title, const std::string& description,
                                     std::optional<svc::WXMediaObject> object, const std::string& messageExt,
                                     const std::string& messageAction, const std::shared_ptr<ui::Image>& thumbImage,
                                     const std::string& mediaTag) {
    svc::WXMediaMessage message;
    message.title = title;
    message.description = description;
    message.mediaObject = std::move(object);
    message.messageExt = messageExt;
    message.messageAction = messageAction;
    message.mediaTagName = mediaTag;
    // A thumb that has no PNG form is dropped quietly, just like a missing thumb.
    if (thumbImage)
        if (auto data = ui::ImagePNGRepresentation(*thumbImage)) message.thumbData = std::move(*data);
    return message;
}

}  // namespace dravo::WXApiExtensions

namespace dravo::WXPay {

std::string statusText(int errCode) {
    if (errCode == svc::WXSuccess) return "0";
    if (errCode == svc::WXErrCodeUserCancel) return "1";
    return "-1";
}

std::uint32_t timeStamp() {
    // The time is floored to whole seconds and then narrowed to 32 bits, so the value wraps modulo
    // 2^32. For example, 12345.9 becomes 12345.
    return static_cast<std::uint32_t>(static_cast<long long>(std::floor(fnd::Clock::now())));
}

std::string signString(const std::string& appId, const std::string& nonceStr, const std::string& partnerId,
                       const std::string& prepayId, std::uint32_t timeStamp, const std::string& apiKey) {
    // The fields come in ascending name order with the key last. For example:
    // appid=A&noncestr=N&package=Sign=WXPay&partnerid=P&prepayid=Q&timestamp=7&key=K. Any change
    // to the order or spelling changes the MD5 and therefore the sign.
    return "appid=" + appId + "&noncestr=" + nonceStr + "&package=" + kPackage + "&partnerid=" + partnerId +
           "&prepayid=" + prepayId + "&timestamp=" + std::to_string(timeStamp) + "&key=" + apiKey;
}

}  // namespace dravo::WXPay
