/*
 * Sizes emotion images to the line height and lowers them 3 points.
 */
#include "chat-kit/emoji/PKTextAttachment.h"

namespace dravo {

ui::Rect PKTextAttachment::attachmentBoundsForTextContainer(const ui::Rect& proposedLineFragment) const {
    double h = proposedLineFragment.height();
    return ui::Rect(0, -3, h, h);
}

}  // namespace dravo
