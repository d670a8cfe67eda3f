/*
 * Builds WeChat responses to a request for content. Each public method packs its arguments into a
 * media object (a kind string plus a field dictionary), wraps that in a media message with
 * WXApiExtensions::messageWithTitle, and passes the response to the shared WeChatApi's sendResp,
 * returning its result. Text goes straight to responseWithText with no message; every other kind
 * goes through the local respond helper. No state is kept between calls.
 */
#include "app/wechat/WXApiResponseHandler.h"

#include "app/wechat/WXApiExtensions.h"
#include "services/WeChatApi.h"

namespace dravo {

namespace {

using WXApiExtensions::messageWithTitle;

// The shared path for all media kinds: responseWithText gets an empty text, the message and false,
// whereas respText passes its text, no message and true.
bool respond(const svc::WXMediaMessage& message) {
    return svc::WeChatApi::sharedInstance().sendResp(WXApiExtensions::responseWithText({}, message, false));
}

// The field dictionary is moved into the object, so each call's braced field list is built once
// and not copied again.
svc::WXMediaObject mediaObject(const char* kind, fnd::Dictionary fields) { return {kind, std::move(fields)}; }

}  // namespace

bool WXApiResponseHandler::respText(const std::string& text) {
    // The only response built without a media message, so it takes no title, description or
    // thumbnail.
    return svc::WeChatApi::sharedInstance().sendResp(WXApiExtensions::responseWithText(text, std::nullopt, true));
}

bool WXApiResponseHandler::respImageData(const fnd::Data& imageData, const std::string& messageExt,
                                         const std::string& action, const Image& thumbImage) {
    // Only the image and app-content responses fill messageExt and action; every other kind passes
    // empty values in those two slots and leaves the final argument empty.
    return respond(messageWithTitle({}, {}, mediaObject("image", {{"imageData", imageData}}), messageExt, action,
                                    thumbImage, {}));
}

bool WXApiResponseHandler::respLinkURL(const std::string& urlString, const std::string& title,
                                       const std::string& description, const Image& thumbImage) {
    return respond(messageWithTitle(title, description, mediaObject("webpage", {{"webpageUrl", urlString}}), {}, {},
                                    thumbImage, {}));
}

bool WXApiResponseHandler::respMusicURL(const std::string& musicURL, const std::string& dataURL,
                                        const std::string& title, const std::string& description,
                                        const Image& thumbImage) {
    return respond(messageWithTitle(title, description,
                                    mediaObject("music", {{"musicUrl", musicURL}, {"musicDataUrl", dataURL}}), {}, {},
                                    thumbImage, {}));
}

bool WXApiResponseHandler::respVideoURL(const std::string& videoURL, const std::string& title,
                                        const std::string& description, const Image& thumbImage) {
    return respond(
        messageWithTitle(title, description, mediaObject("video", {{"videoUrl", videoURL}}), {}, {}, thumbImage, {}));
}

bool WXApiResponseHandler::respEmotionData(const fnd::Data& emotionData, const Image& thumbImage) {
    return respond(
        messageWithTitle({}, {}, mediaObject("emoticon", {{"emoticonData", emotionData}}), {}, {}, thumbImage, {}));
}

bool WXApiResponseHandler::respFileData(const fnd::Data& fileData, const std::string& extension,
                                        const std::string& title, const std::string& description,
                                        const Image& thumbImage) {
    // The extension goes into the fields unchanged beside the data; nothing here checks or derives
    // it.
    return respond(messageWithTitle(title, description,
                                    mediaObject("file", {{"fileData", fileData}, {"fileExtension", extension}}), {}, {},
                                    thumbImage, {}));
}

bool WXApiResponseHandler::respAppContentData(const fnd::Data& data, const std::string& info, const std::string& url,
                                              const std::string& title, const std::string& description,
                                              const std::string& messageExt, const std::string& action,
                                              const Image& thumbImage) {
    // The fileData key that carries the file kind's bytes carries this kind's data here, beside
    // extInfo and url.
    return respond(messageWithTitle(title, description,
                                    mediaObject("appExtend", {{"extInfo", info}, {"url", url}, {"fileData", data}}),
                                    messageExt, action, thumbImage, {}));
}

}  // namespace dravo
