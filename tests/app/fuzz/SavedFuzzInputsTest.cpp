// The app's parsers of outside data, replaying what fuzzing saved.
// Every input saved under fuzz/regressions/<target>/ (each once broke a parser
// or shows a hostile shape) still keeps what the target checks.
#include <gtest/gtest.h>

#include "FuzzTarget.h"
#include "support/Harness.h"

namespace {

TEST(SavedFuzzInputs, KeepTheAppParsersPromises) {
    const dravo::fuzz::Target targets[] = {
        {"http_answer", dravo::fuzz::httpAnswer},   {"emoji_escape", dravo::fuzz::emojiEscape},
        {"emotion_map", dravo::fuzz::emotionMap},   {"amr_decoder", dravo::fuzz::amrDecoder},
        {"gif_image", dravo::fuzz::gifImage},       {"contract_list", dravo::fuzz::contractList},
        {"pinyin", dravo::fuzz::pinyin},            {"date_texts", dravo::fuzz::dateTexts},
    };
    for (const auto& target : targets) {
        dravo::test::PlatformEnvironment environment;  // a fresh home for each
        for (const auto& broken : dravo::fuzz::replaySaved(target)) ADD_FAILURE() << broken;
    }
}

}  // namespace
