/*
 * Tests KpModal::getParleModel, which maps each dictionary in an array to a modal by the keys eid,
 * nick and headurl. The test expects entries that are not dictionaries to be skipped and unknown
 * keys ignored. A number becomes its text, and null or absent values become empty.
 */
#include <gtest/gtest.h>

#include "common/store/KpModal.h"
#include "support/Harness.h"

namespace dravo {
namespace {

class KpModalTest : public test::PlatformTest {};

TEST_F(KpModalTest, MapsEachDictionaryByItsPropertyNames) {
    fnd::Value json = fnd::Array{
        fnd::Dictionary{{"eid", "u1"}, {"nick", "Li"}, {"headurl", "http://h/1"}, {"other", "ignored"}},
        fnd::Value("not a record"),
        fnd::Dictionary{{"eid", 42}, {"nick", fnd::Value()}},
    };
    auto modals = KpModal::getParleModel(json);
    ASSERT_EQ(modals.size(), 2u);
    EXPECT_EQ(modals[0]->eid(), "u1");
    EXPECT_EQ(modals[0]->nick(), "Li");
    EXPECT_EQ(modals[0]->headurl(), "http://h/1");
    EXPECT_EQ(modals[1]->eid(), "42");
    EXPECT_EQ(modals[1]->nick(), "");
    EXPECT_EQ(modals[1]->headurl(), "");

    // Only an array is read; a lone dictionary or a nil value yields no modals.
    EXPECT_TRUE(KpModal::getParleModel(fnd::Dictionary{{"eid", "u1"}}).empty());
    EXPECT_TRUE(KpModal::getParleModel(fnd::Value()).empty());
}

}  // namespace
}  // namespace dravo
