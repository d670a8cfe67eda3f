// The IM client's parsers of what peers send, replaying what fuzzing saved.
// Every input saved under fuzz/regressions/<target>/ (each once broke a parser
// or shows a hostile shape) still keeps what the target checks.
#include <gtest/gtest.h>

#include "FuzzTarget.h"
#include "support/Harness.h"

namespace {

TEST(SavedFuzzInputs, KeepTheImParsersPromises) {
    const dravo::fuzz::Target targets[] = {
        {"im_payload", dravo::fuzz::imPayload},
        {"im_stanza", dravo::fuzz::imStanza},
        {"im_xmpp_stanza", dravo::fuzz::imXmppStanza},
        {"im_stored_payload", dravo::fuzz::imStoredPayload},
        {"im_stored_bodies", dravo::fuzz::imStoredBodies},
    };
    for (const auto& target : targets) {
        dravo::test::PlatformEnvironment environment;  // a fresh home for each
        for (const auto& broken : dravo::fuzz::replaySaved(target)) ADD_FAILURE() << broken;
    }
}

}  // namespace
