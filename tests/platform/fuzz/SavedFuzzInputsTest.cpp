// The platform's parsers of outside data, replaying what fuzzing saved.
// Every input saved under fuzz/regressions/<target>/ (each once broke a parser
// or shows a hostile shape) still keeps what the target checks.
#include <gtest/gtest.h>

#include "FuzzTarget.h"
#include "support/Harness.h"

namespace {

TEST(SavedFuzzInputs, KeepThePlatformParsersPromises) {
    const dravo::fuzz::Target targets[] = {
        {"value_json", dravo::fuzz::valueJson},       {"keyed_archive", dravo::fuzz::keyedArchive},
        {"user_defaults", dravo::fuzz::userDefaults}, {"strings_table", dravo::fuzz::stringsTable},
        {"wav_reader", dravo::fuzz::wavReader},       {"image", dravo::fuzz::imageData},
        {"gif_decoder", dravo::fuzz::gifDecoder},
    };
    for (const auto& target : targets) {
        dravo::test::PlatformEnvironment environment;  // a fresh home for each
        for (const auto& broken : dravo::fuzz::replaySaved(target)) ADD_FAILURE() << broken;
    }
}

}  // namespace
