/*
 * Builds the face panel's list from the shared emoticon table and offers one named getter per
 * face. Every getter builds its character through ParleEmoji::emojiWithCode, so it returns UTF-8
 * text. allEmoticons keeps the table's order except for one swapped pair. The getters cover a
 * wider run of faces than the table, so only some of their results have a bracket code.
 */
#include "chat-kit/emoji/ParleEmojiEmoticons.h"

#include "chat-kit/emoji/ParleConvertToCommonEmoticonsHelper.h"
#include "chat-kit/emoji/ParleEmoji.h"

namespace dravo {

std::vector<std::string> ParleEmojiEmoticons::allEmoticons() {
    std::vector<std::string> all;
    // One entry per table row, 35 in all, so the swap below always has indices 29 and 30.
    all.reserve(kParleEmoticonTable.size());
    for (const auto& row : kParleEmoticonTable) all.push_back(ParleEmoji::emojiWithCode(static_cast<int>(row.codePoint)));
    // The panel has always shown the heart-eyes face before the kiss.
    std::swap(all[29], all[30]);
    return all;
}

// Each call builds a new string; nothing is cached.
std::string ParleEmojiEmoticons::grinningFace() { return ParleEmoji::emojiWithCode(0x1F600); }
std::string ParleEmojiEmoticons::grinningFaceWithSmilingEyes() { return ParleEmoji::emojiWithCode(0x1F601); }
std::string ParleEmojiEmoticons::faceWithTearsOfJoy() { return ParleEmoji::emojiWithCode(0x1F602); }
// Same character as the table's "[:D]" row, so convertToCommonEmoticons sends it as that code.
std::string ParleEmojiEmoticons::smilingFaceWithOpenMouth() { return ParleEmoji::emojiWithCode(0x1F603); }
std::string ParleEmojiEmoticons::smilingFaceWithOpenMouthAndSmilingEyes() { return ParleEmoji::emojiWithCode(0x1F604); }
std::string ParleEmojiEmoticons::smilingFaceWithOpenMouthAndColdSweat() { return ParleEmoji::emojiWithCode(0x1F605); }
// Same character as the table's "[8-|]" row.
std::string ParleEmojiEmoticons::smilingFaceWithOpenMouthAndTightlyClosedEyes() { return ParleEmoji::emojiWithCode(0x1F606); }
std::string ParleEmojiEmoticons::smilingFaceWithHalo() { return ParleEmoji::emojiWithCode(0x1F607); }
std::string ParleEmojiEmoticons::smilingFaceWithHorns() { return ParleEmoji::emojiWithCode(0x1F608); }
// Same character as the table's "[;)]" row.
std::string ParleEmojiEmoticons::winkingFace() { return ParleEmoji::emojiWithCode(0x1F609); }
// Same character as table row 0, code "[):]", the first face in the panel.
std::string ParleEmojiEmoticons::smilingFaceWithSmilingEyes() { return ParleEmoji::emojiWithCode(0x1F60A); }
std::string ParleEmojiEmoticons::faceSavouringDeliciousFood() { return ParleEmoji::emojiWithCode(0x1F60B); }
std::string ParleEmojiEmoticons::relievedFace() { return ParleEmoji::emojiWithCode(0x1F60C); }
// Table row 30, which allEmoticons moves to index 29.
std::string ParleEmojiEmoticons::smilingFaceWithHeartShapedEyes() { return ParleEmoji::emojiWithCode(0x1F60D); }
std::string ParleEmojiEmoticons::smilingFaceWithSunglasses() { return ParleEmoji::emojiWithCode(0x1F60E); }
std::string ParleEmojiEmoticons::smirkingFace() { return ParleEmoji::emojiWithCode(0x1F60F); }
// Same character as the table's "[:|]" row.
std::string ParleEmojiEmoticons::neutralFace() { return ParleEmoji::emojiWithCode(0x1F610); }
std::string ParleEmojiEmoticons::expressionlessFace() { return ParleEmoji::emojiWithCode(0x1F611); }
// No table row holds 0x1F612, so the conversions leave this face as it is in a message.
std::string ParleEmojiEmoticons::unamusedFace() { return ParleEmoji::emojiWithCode(0x1F612); }
std::string ParleEmojiEmoticons::faceWithColdSweat() { return ParleEmoji::emojiWithCode(0x1F613); }
std::string ParleEmojiEmoticons::pensiveFace() { return ParleEmoji::emojiWithCode(0x1F614); }
std::string ParleEmojiEmoticons::confusedFace() { return ParleEmoji::emojiWithCode(0x1F615); }
std::string ParleEmojiEmoticons::confoundedFace() { return ParleEmoji::emojiWithCode(0x1F616); }
std::string ParleEmojiEmoticons::kissingFace() { return ParleEmoji::emojiWithCode(0x1F617); }
std::string ParleEmojiEmoticons::faceThrowingAKiss() { return ParleEmoji::emojiWithCode(0x1F618); }
std::string ParleEmojiEmoticons::kissingFaceWithSmilingEyes() { return ParleEmoji::emojiWithCode(0x1F619); }
// Table row 29, which allEmoticons moves to index 30.
std::string ParleEmojiEmoticons::kissingFaceWithClosedEyes() { return ParleEmoji::emojiWithCode(0x1F61A); }
std::string ParleEmojiEmoticons::faceWithStuckOutTongue() { return ParleEmoji::emojiWithCode(0x1F61B); }
std::string ParleEmojiEmoticons::faceWithStuckOutTongueAndWinkingEye() { return ParleEmoji::emojiWithCode(0x1F61C); }
std::string ParleEmojiEmoticons::faceWithStuckOutTongueAndTightlyClosedEyes() { return ParleEmoji::emojiWithCode(0x1F61D); }
std::string ParleEmojiEmoticons::disappointedFace() { return ParleEmoji::emojiWithCode(0x1F61E); }
std::string ParleEmojiEmoticons::worriedFace() { return ParleEmoji::emojiWithCode(0x1F61F); }
std::string ParleEmojiEmoticons::angryFace() { return ParleEmoji::emojiWithCode(0x1F620); }
std::string ParleEmojiEmoticons::poutingFace() { return ParleEmoji::emojiWithCode(0x1F621); }
std::string ParleEmojiEmoticons::cryingFace() { return ParleEmoji::emojiWithCode(0x1F622); }
std::string ParleEmojiEmoticons::perseveringFace() { return ParleEmoji::emojiWithCode(0x1F623); }
std::string ParleEmojiEmoticons::faceWithLookOfTriumph() { return ParleEmoji::emojiWithCode(0x1F624); }
std::string ParleEmojiEmoticons::disappointedButRelievedFace() { return ParleEmoji::emojiWithCode(0x1F625); }
std::string ParleEmojiEmoticons::frowningFaceWithOpenMouth() { return ParleEmoji::emojiWithCode(0x1F626); }
std::string ParleEmojiEmoticons::anguishedFace() { return ParleEmoji::emojiWithCode(0x1F627); }
std::string ParleEmojiEmoticons::fearfulFace() { return ParleEmoji::emojiWithCode(0x1F628); }
std::string ParleEmojiEmoticons::wearyFace() { return ParleEmoji::emojiWithCode(0x1F629); }
std::string ParleEmojiEmoticons::sleepyFace() { return ParleEmoji::emojiWithCode(0x1F62A); }
std::string ParleEmojiEmoticons::tiredFace() { return ParleEmoji::emojiWithCode(0x1F62B); }
std::string ParleEmojiEmoticons::grimacingFace() { return ParleEmoji::emojiWithCode(0x1F62C); }
// Same character as the table's "[:'(]" row.
std::string ParleEmojiEmoticons::loudlyCryingFace() { return ParleEmoji::emojiWithCode(0x1F62D); }
std::string ParleEmojiEmoticons::faceWithOpenMouth() { return ParleEmoji::emojiWithCode(0x1F62E); }
std::string ParleEmojiEmoticons::hushedFace() { return ParleEmoji::emojiWithCode(0x1F62F); }
std::string ParleEmojiEmoticons::faceWithOpenMouthAndColdSweat() { return ParleEmoji::emojiWithCode(0x1F630); }
std::string ParleEmojiEmoticons::faceScreamingInFear() { return ParleEmoji::emojiWithCode(0x1F631); }
std::string ParleEmojiEmoticons::astonishedFace() { return ParleEmoji::emojiWithCode(0x1F632); }
std::string ParleEmojiEmoticons::flushedFace() { return ParleEmoji::emojiWithCode(0x1F633); }
std::string ParleEmojiEmoticons::sleepingFace() { return ParleEmoji::emojiWithCode(0x1F634); }
std::string ParleEmojiEmoticons::dizzyFace() { return ParleEmoji::emojiWithCode(0x1F635); }
std::string ParleEmojiEmoticons::faceWithoutMouth() { return ParleEmoji::emojiWithCode(0x1F636); }
// Same character as the table's "[:-#]" row, the last of the table's U+1F6xx faces.
std::string ParleEmojiEmoticons::faceWithMedicalMask() { return ParleEmoji::emojiWithCode(0x1F637); }
// The getters from here through U+1F640 have no table row.
std::string ParleEmojiEmoticons::grinningCatFaceWithSmilingEyes() { return ParleEmoji::emojiWithCode(0x1F638); }
std::string ParleEmojiEmoticons::catFaceWithTearsOfJoy() { return ParleEmoji::emojiWithCode(0x1F639); }
std::string ParleEmojiEmoticons::smilingCatFaceWithOpenMouth() { return ParleEmoji::emojiWithCode(0x1F63A); }
std::string ParleEmojiEmoticons::smilingCatFaceWithHeartShapedEyes() { return ParleEmoji::emojiWithCode(0x1F63B); }
std::string ParleEmojiEmoticons::catFaceWithWrySmile() { return ParleEmoji::emojiWithCode(0x1F63C); }
std::string ParleEmojiEmoticons::kissingCatFaceWithClosedEyes() { return ParleEmoji::emojiWithCode(0x1F63D); }
std::string ParleEmojiEmoticons::poutingCatFace() { return ParleEmoji::emojiWithCode(0x1F63E); }
std::string ParleEmojiEmoticons::cryingCatFace() { return ParleEmoji::emojiWithCode(0x1F63F); }
std::string ParleEmojiEmoticons::wearyCatFace() { return ParleEmoji::emojiWithCode(0x1F640); }
// The run skips U+1F641 through U+1F644; the getters resume at U+1F645.
std::string ParleEmojiEmoticons::faceWithNoGoodGesture() { return ParleEmoji::emojiWithCode(0x1F645); }
std::string ParleEmojiEmoticons::faceWithOkGesture() { return ParleEmoji::emojiWithCode(0x1F646); }
std::string ParleEmojiEmoticons::personBowingDeeply() { return ParleEmoji::emojiWithCode(0x1F647); }
std::string ParleEmojiEmoticons::seeNoEvilMonkey() { return ParleEmoji::emojiWithCode(0x1F648); }
std::string ParleEmojiEmoticons::hearNoEvilMonkey() { return ParleEmoji::emojiWithCode(0x1F649); }
std::string ParleEmojiEmoticons::speakNoEvilMonkey() { return ParleEmoji::emojiWithCode(0x1F64A); }
std::string ParleEmojiEmoticons::happyPersonRaisingOneHand() { return ParleEmoji::emojiWithCode(0x1F64B); }
std::string ParleEmojiEmoticons::personRaisingBothHandsInCelebration() { return ParleEmoji::emojiWithCode(0x1F64C); }
std::string ParleEmojiEmoticons::personFrowning() { return ParleEmoji::emojiWithCode(0x1F64D); }
std::string ParleEmojiEmoticons::personWithPoutingFace() { return ParleEmoji::emojiWithCode(0x1F64E); }
// The last getter. Every code point in this file lies in U+1F600..U+1F64F, inside the
// U+1D000..U+1F77F range, so stringContainsEmoji is true for each getter's result.
std::string ParleEmojiEmoticons::personWithFoldedHands() { return ParleEmoji::emojiWithCode(0x1F64F); }

}  // namespace dravo
