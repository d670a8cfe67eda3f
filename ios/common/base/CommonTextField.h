#pragma once
// A text field that remembers which table row it sits in, for forms whose
// delegate needs to know the field's section and row.
#include "ui/TextField.h"

namespace dravo {

class CommonTextField : public ui::TextField {
public:
    UI_CLASS("CommonTextField", ui::TextField)
    using ui::TextField::TextField;

    long section() const { return section_; }
    void setSection(long s) { section_ = s; }
    long row() const { return row_; }
    void setRow(long r) { row_ = r; }

private:
    long section_ = 0;
    long row_ = 0;
};

}  // namespace dravo
