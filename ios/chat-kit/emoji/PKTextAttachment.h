#pragma once
// An inline emotion image in attributed text, remembering the code it stands for.
#include <string>

#include "ui/AttributedString.h"
#include "ui/Geometry.h"

namespace dravo {

class PKTextAttachment : public ui::TextAttachment {
public:
    const std::string& imageName() const { return imageName_; }
    void setImageName(const std::string& name) { imageName_ = name; }

    // A square as high as the proposed line fragment, lowered by 3 points so that
    // it sits on the text's baseline.
    ui::Rect attachmentBoundsForTextContainer(const ui::Rect& proposedLineFragment) const;

private:
    std::string imageName_;
};

}  // namespace dravo
