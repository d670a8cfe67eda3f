// The chat rows, replaying what fuzzing saved: every input under
// fuzz/regressions/<target>/ (each once broke a row or shows a hostile size or
// length) still keeps what the target checks.
#include <gtest/gtest.h>

#include "FuzzTarget.h"
#include "support/Harness.h"

namespace {

TEST(SavedFuzzInputs, KeepTheChatRowsPromises) {
    const dravo::fuzz::Target targets[] = {
        {"message_model", dravo::fuzz::messageModel},
        {"message_cells", dravo::fuzz::messageCells},
        {"conversation_list_texts", dravo::fuzz::conversationListTexts},
    };
    for (const auto& target : targets) {
        dravo::test::PlatformEnvironment environment;  // a fresh home for each
        for (const auto& broken : dravo::fuzz::replaySaved(target)) ADD_FAILURE() << broken;
    }
}

}  // namespace
