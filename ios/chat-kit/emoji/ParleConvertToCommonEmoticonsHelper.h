#pragma once
// Emoji travel in message text as bracket codes ("[):]"): every table emoji is
// replaced by its code before a text is sent, and every code turned back into
// the emoji before a text is shown.
#include <array>
#include <string>

#include "foundation/Value.h"

namespace dravo {

struct ParleEmoticonRow {
    char32_t codePoint;
    const char* code;
};

// In the order in which the conversions apply the rows. Codes are case-sensitive
// and hold no bracket inside, so they never overlap.
inline constexpr std::array<ParleEmoticonRow, 35> kParleEmoticonTable = {{
    {0x1F60A, "[):]"},  {0x1F603, "[:D]"},  {0x1F609, "[;)]"},  {0x1F62E, "[:-o]"}, {0x1F60B, "[:p]"},
    {0x1F60E, "[(H)]"}, {0x1F621, "[:@]"},  {0x1F616, "[:s]"},  {0x1F633, "[:$]"},  {0x1F61E, "[:(]"},
    {0x1F62D, "[:'(]"}, {0x1F610, "[:|]"},  {0x1F607, "[(a)]"}, {0x1F62C, "[8o|]"}, {0x1F606, "[8-|]"},
    {0x1F631, "[+o(]"}, {0x1F385, "[<o)]"}, {0x1F634, "[|-)]"}, {0x1F615, "[*-)]"}, {0x1F637, "[:-#]"},
    {0x1F62F, "[:-*]"}, {0x1F60F, "[^o)]"}, {0x1F611, "[8-)]"}, {0x1F496, "[(|)]"}, {0x1F494, "[(u)]"},
    {0x1F319, "[(S)]"}, {0x1F31F, "[(*)]"}, {0x1F31E, "[(#)]"}, {0x1F308, "[(R)]"}, {0x1F61A, "[(})]"},
    {0x1F60D, "[({)]"}, {0x1F48B, "[(k)]"}, {0x1F339, "[(F)]"}, {0x1F342, "[(W)]"}, {0x1F44D, "[(D)]"},
}};

class ParleConvertToCommonEmoticonsHelper {
public:
    // Every table emoji replaced by its code.
    static std::string convertToCommonEmoticons(const std::string& text);
    // Every table code replaced by its emoji; "" when the argument is not a text or is empty.
    static std::string convertToSystemEmoticons(const fnd::Value& text);
};

}  // namespace dravo
