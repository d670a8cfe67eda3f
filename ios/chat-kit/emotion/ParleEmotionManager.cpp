/*
 * Builds face-panel packages, either from ready-made emotions and a tab image, or from a list of
 * texts that each become an emoji emotion.
 */
#include "chat-kit/emotion/ParleEmotionManager.h"

#include "ui/Image.h"

namespace dravo {

ParleEmotionManager::ParleEmotionManager(ParleEmotionStyle emotionType, long emotionRow, long emotionCol,
                                         Emotions emotions, std::shared_ptr<ui::Image> tagImage)
    : emotionType(emotionType),
      emotionRow(emotionRow),
      emotionCol(emotionCol),
      emotions(std::move(emotions)),
      tagImage(std::move(tagImage)) {}

ParleEmotionManager::ParleEmotionManager(ParleEmotionStyle emotionType, long emotionRow, long emotionCol,
                                         const fnd::Array& texts)
    : emotionType(emotionType), emotionRow(emotionRow), emotionCol(emotionCol) {
    for (const auto& entry : texts) {
        // Entries that are not strings are skipped, so the package can hold fewer emotions than
        // the list.
        const std::string* text = entry.asString();
        if (!text) continue;
        // The text serves as id, thumbnail and original; the title and URL stay empty, and each
        // emotion is Default whatever emotionType the package has.
        emotions.push_back(std::make_shared<ParleEmotion>("", *text, *text, *text, "", ParleEmotionStyle::Default));
    }
}

}  // namespace dravo
