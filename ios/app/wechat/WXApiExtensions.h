#pragma once
// Builders on the WeChat library's request, response and media-message
// classes, and the two WeChat Pay rules that the bridge module and the test
// pay screen share: the status text of a payment response and the sign string.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "services/WeChatApi.h"

namespace ui {
class Image;
}

namespace dravo::WXApiExtensions {

// A get-message response: the text in text mode, else the media message.
std::shared_ptr<svc::GetMessageFromWXResp> responseWithText(const std::string& text,
                                                             const std::optional<svc::WXMediaMessage>& message,
                                                             bool bText);
// A send-message request to the scene: the text in text mode, else the media message.
std::shared_ptr<svc::SendMessageToWXReq> requestWithText(const std::string& text,
                                                         const std::optional<svc::WXMediaMessage>& message, bool bText,
                                                         int scene);
// A media message with each part as given; a missing thumb image leaves no thumb data.
svc::WXMediaMessage messageWithTitle(const std::string& title, const std::string& description,
                                     std::optional<svc::WXMediaObject> object, const std::string& messageExt,
                                     const std::string& messageAction, const std::shared_ptr<ui::Image>& thumbImage,
                                     const std::string& mediaTag);

}  // namespace dravo::WXApiExtensions

namespace dravo::WXPay {

inline constexpr const char* kPackage = "Sign=WXPay";

// "0" for success, "1" for a payment the user cancelled, "-1" for any other code.
std::string statusText(int errCode);
// The current time in whole seconds since 1970, as the request's 32-bit field holds it.
std::uint32_t timeStamp();
// The text whose MD5 signs a payment request. It ends with the merchant's API
// key, so it is never logged.
std::string signString(const std::string& appId, const std::string& nonceStr, const std::string& partnerId,
                       const std::string& prepayId, std::uint32_t timeStamp, const std::string& apiKey);

}  // namespace dravo::WXPay
