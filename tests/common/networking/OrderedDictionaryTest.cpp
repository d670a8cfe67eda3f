/*
 * Checks OrderedDictionary, which keeps a value map beside a key list. setObject, which takes the
 * value first and the key second, appends a new key and leaves an existing key in its place.
 * Removal drops the key from both. insertObject moves or adds a key at an index counted after that
 * key is taken out. Copies, conversion to net::Parameters and the text form all follow the key
 * list. The filled helper gives key k the value "v-" plus k, so a test can tell whether a value
 * was replaced.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/networking/OrderedDictionary.h"

namespace dravo {
namespace {

using Keys = std::vector<std::string>;

OrderedDictionary filled(const Keys& keys) {
    OrderedDictionary d;
    for (const auto& k : keys) d.setObject("v-" + k, k);
    return d;
}

TEST(OrderedDictionary, KeepsFirstInsertionOrderAcrossSetAndRemove) {
    OrderedDictionary d;
    d.setObject("T1", "tok");
    d.setObject(7, "sid");
    d.setObject("1", "i");
    // Keys keep the order in which they were first set, and reverseKeyEnumerator gives the same
    // list backwards.
    EXPECT_EQ(d.keyEnumerator(), (Keys{"tok", "sid", "i"}));
    EXPECT_EQ(d.reverseKeyEnumerator(), (Keys{"i", "sid", "tok"}));

    // A new value for an existing key keeps the key's place.
    d.setObject("T2", "tok");
    EXPECT_EQ(d.keyEnumerator(), (Keys{"tok", "sid", "i"}));
    EXPECT_EQ(d.objectForKey("tok"), fnd::Value("T2"));
    EXPECT_EQ(d.count(), 3u);

    // Removing and adding again moves it to the end.
    d.removeObjectForKey("tok");
    EXPECT_TRUE(d.objectForKey("tok").isAbsent());
    d.setObject("T3", "tok");
    EXPECT_EQ(d.keyEnumerator(), (Keys{"sid", "i", "tok"}));

    // Enumerating the dictionary itself walks the same order.
    Keys walked;
    for (const auto& key : d) walked.push_back(key);
    EXPECT_EQ(walked, (Keys{"sid", "i", "tok"}));

    d.removeObjectForKey("missing");
    EXPECT_EQ(d.count(), 3u);
    // The map and the key list must stay the same size, even after removing a key that was never
    // there.
    EXPECT_EQ(d.dictionary().size(), d.array().size());
}

TEST(OrderedDictionary, InsertPlacesTheKeyAtTheIndexCountedAfterRemovingIt) {
    struct Case {
        const char* name;
        Keys start;
        std::string key;
        std::size_t index;
        bool inserted;
        Keys expected;
    };
    // inserted false means the index lay past the end once any existing key was taken out, and the
    // dictionary must then be left exactly as it was.
    const Case cases[] = {
        {"new key at the front", {"a", "b", "c"}, "x", 0, true, {"x", "a", "b", "c"}},
        {"new key at the end", {"a", "b", "c"}, "x", 3, true, {"a", "b", "c", "x"}},
        {"existing key moved forward", {"a", "b", "c"}, "c", 0, true, {"c", "a", "b"}},
        // After "a" is taken out, index 2 is the end of ["b", "c"].
        {"existing key moved to the end", {"a", "b", "c"}, "a", 2, true, {"b", "c", "a"}},
        {"existing key at its own place", {"a", "b", "c"}, "b", 1, true, {"a", "b", "c"}},
        {"into an empty dictionary", {}, "x", 0, true, {"x"}},
        {"new key past the end", {"a", "b"}, "x", 3, false, {"a", "b"}},
        // 3 would be the end before removal, but is past it afterwards.
        {"existing key past the end after removal", {"a", "b", "c"}, "a", 3, false, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        OrderedDictionary d = filled(c.start);
        EXPECT_EQ(d.insertObject("new", c.key, c.index), c.inserted) << c.name;
        EXPECT_EQ(d.keyEnumerator(), c.expected) << c.name;
        EXPECT_EQ(d.dictionary().size(), c.expected.size()) << c.name;
        const fnd::Value expectedValue = c.inserted ? fnd::Value("new") : fnd::Value("v-" + c.key);
        // On refusal an existing key keeps its old "v-" value and a new key stays absent.
        if (c.inserted || std::find(c.start.begin(), c.start.end(), c.key) != c.start.end())
            EXPECT_EQ(d.objectForKey(c.key), expectedValue) << c.name;
        else
            EXPECT_TRUE(d.objectForKey(c.key).isAbsent()) << c.name;
    }
}

TEST(OrderedDictionary, KeyAtIndexReadsTheKeyListAndNothingBeyondIt) {
    OrderedDictionary d = filled({"tok", "i"});
    EXPECT_EQ(d.keyAtIndex(0), "tok");
    EXPECT_EQ(d.keyAtIndex(1), "i");
    // Past the end, including index 0 of an empty dictionary, keyAtIndex gives an empty optional.
    EXPECT_FALSE(d.keyAtIndex(2));
    EXPECT_FALSE(OrderedDictionary().keyAtIndex(0));
}

TEST(OrderedDictionary, CopyIsIndependentAndKeepsTheOrder) {
    OrderedDictionary d = filled({"b", "a"});
    OrderedDictionary c = d.copy();
    // Changes to the copy must leave the original's keys and order untouched.
    c.setObject("z", "z");
    c.removeObjectForKey("b");
    EXPECT_EQ(d.keyEnumerator(), (Keys{"b", "a"}));
    EXPECT_EQ(c.keyEnumerator(), (Keys{"a", "z"}));
}

TEST(OrderedDictionary, ParametersFollowTheKeyOrderWithTheirValues) {
    OrderedDictionary d;
    d.setObject("T1", "tok");
    d.setObject(7, "sid");
    // The conversion keeps the key order and each value's type, here a string and the integer 7.
    net::Parameters p = d;
    ASSERT_EQ(p.items().size(), 2u);
    EXPECT_EQ(p.items()[0].first, "tok");
    EXPECT_EQ(p.items()[0].second, fnd::Value("T1"));
    EXPECT_EQ(p.items()[1].first, "sid");
    EXPECT_EQ(p.items()[1].second, fnd::Value(7));
}

TEST(OrderedDictionary, TextFormAtLevelsZeroAndOne) {
    OrderedDictionary d;
    d.setObject("T1", "tok");
    d.setObject("1", "i");
    // Level n indents the braces by 4n spaces and the entries by 4(n+1); string values print bare.
    EXPECT_EQ(d.descriptionWithLocale(std::nullopt, 0), "{\n    tok = T1;\n    i = 1;\n}\n");
    EXPECT_EQ(d.description(), d.descriptionWithLocale(std::nullopt, 0));
    EXPECT_EQ(d.descriptionWithLocale("zh_CN", 1), "    {\n        tok = T1;\n        i = 1;\n    }\n");

    // Values that are not strings write their own text form at the same level.
    OrderedDictionary mixed;
    mixed.setObject(7, "sid");
    mixed.setObject(fnd::Dictionary{{"a", "b c"}}, "info");
    // The nested dictionary prints its own text at the same level, with ";" in place of its last
    // newline, and quotes "b c" because it holds a space.
    EXPECT_EQ(mixed.descriptionWithLocale(std::nullopt, 1),
              "    {\n"
              "        sid = 7;\n"
              "        info =     {\n"
              "        a = \"b c\";\n"
              "    };\n"
              "    }\n");
    // An empty dictionary still prints both braces.
    EXPECT_EQ(OrderedDictionary().descriptionWithLocale(std::nullopt, 0), "{\n}\n");
}

}  // namespace
}  // namespace dravo
