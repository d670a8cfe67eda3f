/*
 * Checks that a dictionary posted as a notification's object reaches the observer intact. The
 * observer casts the object back and reads two present keys and one absent key. It records their
 * descriptions so that a filled post and an empty post can be compared in the order they were
 * posted.
 */
#include "foundation/DictionaryObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "support/Harness.h"

namespace {

class DictionaryObjectTest : public dravo::test::PlatformTest {};

TEST_F(DictionaryObjectTest, ANotificationCarriesADictionaryAsItsObject) {
    std::vector<std::string> heard;
    fnd::ObserverSet observers;
    observers.add(fnd::NotificationCenter::defaultCenter(), "call", [&](const fnd::Notification& n) {
        auto object = std::dynamic_pointer_cast<fnd::DictionaryObject>(n.object);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->className(), "NSDictionary");
        const auto& box = *object;
        // An absent key, or any key of the empty dictionary, describes as "(null)", and the
        // integer 1 describes as "1".
        heard.push_back(box["chatter"].description() + "/" + box["type"].description() + "/" +
                        box["missing"].description());
    });
    fnd::NotificationCenter::defaultCenter().post(
        "call", fnd::DictionaryObject::dictionaryWithDictionary({{"chatter", "bob"}, {"type", 1}}));
    fnd::NotificationCenter::defaultCenter().post("call", fnd::DictionaryObject::dictionaryWithDictionary({}));
    // Nothing is pumped between the posts and this check, so the expectation holds only if post
    // delivers to the observer before it returns.
    EXPECT_EQ(heard, (std::vector<std::string>{"bob/1/(null)", "(null)/(null)/(null)"}));
}

}  // namespace
