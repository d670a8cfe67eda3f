#pragma once
// Requests to WeChat: messages of each kind to a scene, cards, sign-in, a jump
// to an official account's page, and a payment the WeChat Pay demo server
// prepares. Each method sends one request and returns whether WeChat took it.
#include <memory>
#include <string>

#include "foundation/Data.h"
#include "foundation/Value.h"

namespace ui {
class Image;
class ViewController;
}  // namespace ui

namespace dravo {

class WXApiRequestHandler {
public:
    using Image = std::shared_ptr<ui::Image>;

    static bool sendText(const std::string& text, int scene);
    static bool sendImageData(const fnd::Data& imageData, const std::string& tagName, const std::string& messageExt,
                              const std::string& action, const Image& thumbImage, int scene);
    static bool sendLinkURL(const std::string& urlString, const std::string& tagName, const std::string& title,
                            const std::string& description, const Image& thumbImage, int scene);
    static bool sendMusicURL(const std::string& musicURL, const std::string& dataURL, const std::string& title,
                             const std::string& description, const Image& thumbImage, int scene);
    static bool sendVideoURL(const std::string& videoURL, const std::string& title, const std::string& description,
                             const Image& thumbImage, int scene);
    static bool sendEmotionData(const fnd::Data& emotionData, const Image& thumbImage, int scene);
    // The file always goes as "pdf", whatever extension is given.
    static bool sendFileData(const fnd::Data& fileData, const std::string& extension, const std::string& title,
                             const std::string& description, const Image& thumbImage, int scene);
    static bool sendAppContentData(const fnd::Data& data, const std::string& info, const std::string& url,
                                   const std::string& title, const std::string& description,
                                   const std::string& messageExt, const std::string& action, const Image& thumbImage,
                                   int scene);
    static bool addCardsToCardPackage(const fnd::Array& cardItems);
    // The answer comes back to the shared WXApiManager.
    static bool sendAuthRequestScope(const std::string& scope, const std::string& state, const std::string& openID,
                                     const std::shared_ptr<ui::ViewController>& viewController);
    // Registers the app id first, then opens the account's web page (type 0).
    static bool jumpToBizWebviewWithAppID(const std::string& appID, const std::string& description,
                                          const std::string& tousrname, const std::string& extMsg);
    // Fetches an order from the WeChat Pay demo server (AppConfig) and sends it.
    // Blocks the calling thread for the fetch. The empty string once sent,
    // otherwise the reason it was not.
    static std::string jumpToBizPay();
};

}  // namespace dravo
