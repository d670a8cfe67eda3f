#pragma once
// One key of the face panel: an emoji, a still picture or an animated big
// emotion, with what the chat sends and shows for it.
#include <memory>
#include <string>

namespace dravo {

// The kind of an emotion and of a package.
enum class ParleEmotionStyle : unsigned long { Default = 0, Png = 1, Gif = 2 };

class ParleEmotion {
public:
    ParleEmotion(std::string name, std::string emotionId, std::string emotionThumbnail, std::string emotionOriginal,
                 std::string emotionOriginalURL, ParleEmotionStyle emotionType)
        : emotionTitle(std::move(name)),
          emotionId(std::move(emotionId)),
          emotionThumbnail(std::move(emotionThumbnail)),
          emotionOriginal(std::move(emotionOriginal)),
          emotionOriginalURL(std::move(emotionOriginalURL)),
          emotionType(emotionType) {}

    // A picture's caption and the text of the message sent for it; empty for emoji.
    std::string emotionTitle;
    // The emoji itself, or the picture's identifier sent in the message's ext.
    std::string emotionId;
    // The emoji itself, or the name of the key's image.
    std::string emotionThumbnail;
    // The emoji itself, or the name of the full image.
    std::string emotionOriginal;
    std::string emotionOriginalURL;
    ParleEmotionStyle emotionType;
};

}  // namespace dravo
