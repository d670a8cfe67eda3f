#pragma once
// The face panel's emoji, and each character of the Unicode Emoticons block by
// its name (U+1F641 to U+1F644 have none here).
#include <string>
#include <vector>

namespace dravo {

class ParleEmojiEmoticons {
public:
    // The 35 emoji of the bracket-code table, in table order except that U+1F60D
    // comes before U+1F61A.
    static std::vector<std::string> allEmoticons();

    static std::string grinningFace();  // U+1F600
    static std::string grinningFaceWithSmilingEyes();  // U+1F601
    static std::string faceWithTearsOfJoy();  // U+1F602
    static std::string smilingFaceWithOpenMouth();  // U+1F603
    static std::string smilingFaceWithOpenMouthAndSmilingEyes();  // U+1F604
    static std::string smilingFaceWithOpenMouthAndColdSweat();  // U+1F605
    static std::string smilingFaceWithOpenMouthAndTightlyClosedEyes();  // U+1F606
    static std::string smilingFaceWithHalo();  // U+1F607
    static std::string smilingFaceWithHorns();  // U+1F608
    static std::string winkingFace();  // U+1F609
    static std::string smilingFaceWithSmilingEyes();  // U+1F60A
    static std::string faceSavouringDeliciousFood();  // U+1F60B
    static std::string relievedFace();  // U+1F60C
    static std::string smilingFaceWithHeartShapedEyes();  // U+1F60D
    static std::string smilingFaceWithSunglasses();  // U+1F60E
    static std::string smirkingFace();  // U+1F60F
    static std::string neutralFace();  // U+1F610
    static std::string expressionlessFace();  // U+1F611
    static std::string unamusedFace();  // U+1F612
    static std::string faceWithColdSweat();  // U+1F613
    static std::string pensiveFace();  // U+1F614
    static std::string confusedFace();  // U+1F615
    static std::string confoundedFace();  // U+1F616
    static std::string kissingFace();  // U+1F617
    static std::string faceThrowingAKiss();  // U+1F618
    static std::string kissingFaceWithSmilingEyes();  // U+1F619
    static std::string kissingFaceWithClosedEyes();  // U+1F61A
    static std::string faceWithStuckOutTongue();  // U+1F61B
    static std::string faceWithStuckOutTongueAndWinkingEye();  // U+1F61C
    static std::string faceWithStuckOutTongueAndTightlyClosedEyes();  // U+1F61D
    static std::string disappointedFace();  // U+1F61E
    static std::string worriedFace();  // U+1F61F
    static std::string angryFace();  // U+1F620
    static std::string poutingFace();  // U+1F621
    static std::string cryingFace();  // U+1F622
    static std::string perseveringFace();  // U+1F623
    static std::string faceWithLookOfTriumph();  // U+1F624
    static std::string disappointedButRelievedFace();  // U+1F625
    static std::string frowningFaceWithOpenMouth();  // U+1F626
    static std::string anguishedFace();  // U+1F627
    static std::string fearfulFace();  // U+1F628
    static std::string wearyFace();  // U+1F629
    static std::string sleepyFace();  // U+1F62A
    static std::string tiredFace();  // U+1F62B
    static std::string grimacingFace();  // U+1F62C
    static std::string loudlyCryingFace();  // U+1F62D
    static std::string faceWithOpenMouth();  // U+1F62E
    static std::string hushedFace();  // U+1F62F
    static std::string faceWithOpenMouthAndColdSweat();  // U+1F630
    static std::string faceScreamingInFear();  // U+1F631
    static std::string astonishedFace();  // U+1F632
    static std::string flushedFace();  // U+1F633
    static std::string sleepingFace();  // U+1F634
    static std::string dizzyFace();  // U+1F635
    static std::string faceWithoutMouth();  // U+1F636
    static std::string faceWithMedicalMask();  // U+1F637
    static std::string grinningCatFaceWithSmilingEyes();  // U+1F638
    static std::string catFaceWithTearsOfJoy();  // U+1F639
    static std::string smilingCatFaceWithOpenMouth();  // U+1F63A
    static std::string smilingCatFaceWithHeartShapedEyes();  // U+1F63B
    static std::string catFaceWithWrySmile();  // U+1F63C
    static std::string kissingCatFaceWithClosedEyes();  // U+1F63D
    static std::string poutingCatFace();  // U+1F63E
    static std::string cryingCatFace();  // U+1F63F
    static std::string wearyCatFace();  // U+1F640
    static std::string faceWithNoGoodGesture();  // U+1F645
    static std::string faceWithOkGesture();  // U+1F646
    static std::string personBowingDeeply();  // U+1F647
    static std::string seeNoEvilMonkey();  // U+1F648
    static std::string hearNoEvilMonkey();  // U+1F649
    static std::string speakNoEvilMonkey();  // U+1F64A
    static std::string happyPersonRaisingOneHand();  // U+1F64B
    static std::string personRaisingBothHandsInCelebration();  // U+1F64C
    static std::string personFrowning();  // U+1F64D
    static std::string personWithPoutingFace();  // U+1F64E
    static std::string personWithFoldedHands();  // U+1F64F
};

}  // namespace dravo
