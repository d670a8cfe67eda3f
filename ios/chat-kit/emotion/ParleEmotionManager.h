#pragma once
// One package of the face panel: its kind, the keys of one page (rows x
// columns), its emotions in order and its tab image. Once a face view has the
// package, its emotions also hold delete keys (null entries).
#include <memory>
#include <vector>

#include "chat-kit/emotion/ParleEmotion.h"
#include "foundation/Value.h"

namespace ui {
class Image;
}

namespace dravo {

class ParleEmotionManager {
public:
    using Emotions = std::vector<std::shared_ptr<ParleEmotion>>;

    ParleEmotionManager(ParleEmotionStyle emotionType, long emotionRow, long emotionCol, Emotions emotions,
                        std::shared_ptr<ui::Image> tagImage);
    // One emoji emotion for each text of the list (other entries are dropped); no tab image.
    ParleEmotionManager(ParleEmotionStyle emotionType, long emotionRow, long emotionCol, const fnd::Array& emotions);

    ParleEmotionStyle emotionType;
    long emotionRow;
    long emotionCol;
    Emotions emotions;
    std::shared_ptr<ui::Image> tagImage;
};

}  // namespace dravo
