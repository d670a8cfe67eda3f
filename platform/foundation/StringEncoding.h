#pragma once
// Text in legacy encodings (the platform's dataUsingEncoding:), through ICU's
// converters. Conversion stops at the first character the encoding cannot
// hold: a caller gets the whole text or nothing, never a substitute byte.
#include <optional>
#include <string_view>

#include "foundation/Data.h"

namespace fnd::encoding {

// GB 18030 bytes of UTF-8 text (ICU's "gb18030" converter), or nothing when
// the text is not valid UTF-8 (a lone surrogate among it) or cannot be encoded.
std::optional<Data> gb18030(std::string_view utf8);

}  // namespace fnd::encoding
