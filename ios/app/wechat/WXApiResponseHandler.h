#pragma once
// Answers to WeChat asking the app for content (a get-message request): each
// method sends one response and returns whether WeChat took it.
#include <memory>
#include <string>

#include "foundation/Data.h"

namespace ui {
class Image;
}

namespace dravo {

class WXApiResponseHandler {
public:
    using Image = std::shared_ptr<ui::Image>;

    static bool respText(const std::string& text);
    static bool respImageData(const fnd::Data& imageData, const std::string& messageExt, const std::string& action,
                              const Image& thumbImage);
    static bool respLinkURL(const std::string& urlString, const std::string& title, const std::string& description,
                            const Image& thumbImage);
    static bool respMusicURL(const std::string& musicURL, const std::string& dataURL, const std::string& title,
                             const std::string& description, const Image& thumbImage);
    static bool respVideoURL(const std::string& videoURL, const std::string& title, const std::string& description,
                             const Image& thumbImage);
    static bool respEmotionData(const fnd::Data& emotionData, const Image& thumbImage);
    // Unlike the request, the response keeps the extension it is given.
    static bool respFileData(const fnd::Data& fileData, const std::string& extension, const std::string& title,
                             const std::string& description, const Image& thumbImage);
    static bool respAppContentData(const fnd::Data& data, const std::string& info, const std::string& url,
                                   const std::string& title, const std::string& description,
                                   const std::string& messageExt, const std::string& action, const Image& thumbImage);
};

}  // namespace dravo
