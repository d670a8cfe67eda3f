/*
 * Tests how ETUIUtil stores the login model as a keyed archive under "loginUser" in the standard
 * user defaults and reads it back. The same calls also decide whether someone counts as signed in.
 * A blank name or head becomes absent, while token and id are kept exactly as given. Data that is
 * unreadable or of another class reads as signed out. Fields that are not text read as absent.
 * Every read decodes a new object, so changes need another setLoginModel. ForeignFields plants
 * archives with any class name and fields.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/util/ETUIUtil.h"
#include "common/store/LoginModel.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/UserDefaults.h"
#include "support/Harness.h"

namespace dravo {
namespace {

using Text = std::optional<std::string>;

// Writes any fields under the model's class name, as a damaged or older
// archive might hold them.
struct ForeignFields : fnd::Coding {
    // Defaults to the model's own class name, so the archive decodes as a LoginModel; a test
    // renames it to plant another class.
    std::string name = LoginModel::kClassName;
    fnd::Dictionary fields;
    std::string archiveClassName() const override { return name; }
    void encodeWithCoder(fnd::KeyedArchiver& coder) const override {
        // Writes each value under its key whatever its type, which lets tests store numbers, null
        // or arrays where text is expected.
        for (const auto& [key, value] : fields) coder.encodeObject(value, key);
    }
    // Decoding keeps nothing; it is only needed so the registered foreign class can be rebuilt.
    void initWithCoder(const fnd::KeyedUnarchiver&) override {}
};

class LoginModelTest : public test::PlatformTest {
protected:
    static fnd::UserDefaults& defaults() { return fnd::UserDefaults::standardUserDefaults(); }
    static std::shared_ptr<LoginModel> model(Text name, Text head, Text token, Text parleId) {
        return LoginModel::getUserModelWithUserName(name, head, token, parleId);
    }
};

TEST_F(LoginModelTest, StoredModelReadsBackFieldForFieldAsAKeyedArchive) {
    EXPECT_EQ(ETUIUtil::getLoginModel(), nullptr);
    EXPECT_FALSE(ETUIUtil::isOrLogin());

    ETUIUtil::setLoginModel(model("李明", "http://img.test/a.png", "tok-1", "li01"));
    auto read = ETUIUtil::getLoginModel();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userName, Text("李明"));
    EXPECT_EQ(read->userHead, Text("http://img.test/a.png"));
    EXPECT_EQ(read->userToken, Text("tok-1"));
    EXPECT_EQ(read->parleId, Text("li01"));
    EXPECT_TRUE(ETUIUtil::isOrLogin());

    // The stored form: a keyed archive of one LoginModel, as data under "loginUser".
    auto data = defaults().dataForKey("loginUser");
    ASSERT_TRUE(data);
    auto raw = fnd::KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->archiveClassName(), "LoginModel");

    // A second store replaces the first.
    ETUIUtil::setLoginModel(model("王", std::nullopt, "tok-2", "wang02"));
    read = ETUIUtil::getLoginModel();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userName, Text("王"));
    EXPECT_EQ(read->userHead, std::nullopt);
    EXPECT_EQ(read->parleId, Text("wang02"));
}

// Blank means absent, empty, or made only of spaces, tabs or U+3000; a newline does not count as
// blank. Name and head are normalised this way, but token and id are kept as given, even "  " and
// "".
TEST_F(LoginModelTest, BlankNameOrHeadIsStoredAsAbsentButTokenAndIdAsGiven) {
    struct Case {
        Text given;
        Text stored;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {" \t ", std::nullopt},
        {"\u3000", std::nullopt},  // the full-width space of Chinese keyboards
        {"li", "li"},
        {" li ", " li "},          // kept as given, not trimmed
        {"\n", "\n"},              // a line break is not blank here
    };
    for (const auto& c : cases) {
        // The same value goes into name and head; the token of two spaces and the empty id show
        // those fields are not normalised.
        ETUIUtil::setLoginModel(model(c.given, c.given, "  ", ""));
        auto read = ETUIUtil::getLoginModel();
        ASSERT_TRUE(read) << c.given.value_or("(nil)");
        EXPECT_EQ(read->userName, c.stored) << c.given.value_or("(nil)");
        EXPECT_EQ(read->userHead, c.stored) << c.given.value_or("(nil)");
        EXPECT_EQ(read->userToken, Text("  "));
        EXPECT_EQ(read->parleId, Text(""));
    }
}

TEST_F(LoginModelTest, RemovalSignsOut) {
    ETUIUtil::setLoginModel(model("li", "h", "t", "p"));
    ASSERT_TRUE(ETUIUtil::isOrLogin());
    ETUIUtil::removeLoginModel();
    EXPECT_EQ(ETUIUtil::getLoginModel(), nullptr);
    EXPECT_FALSE(ETUIUtil::isOrLogin());
    EXPECT_TRUE(defaults().objectForKey("loginUser").isAbsent());
    ETUIUtil::removeLoginModel();  // removing again is harmless
    EXPECT_FALSE(ETUIUtil::isOrLogin());

    // Storing nothing leaves nothing stored either.
    ETUIUtil::setLoginModel(model("li", "h", "t", "p"));
    ETUIUtil::setLoginModel(nullptr);
    EXPECT_FALSE(ETUIUtil::isOrLogin());
}

// Any stored value that fails to decode to a LoginModel reads as nil and signed out. That covers
// non-archive bytes, empty data, a half-length archive, text, a number, or a valid archive of a
// registered class other than LoginModel.
TEST_F(LoginModelTest, UnreadableStoredDataCountsAsSignedOut) {
    ETUIUtil::setLoginModel(model("li", "h", "t", "p"));
    std::string good = defaults().dataForKey("loginUser")->toString();

    ForeignFields otherClass;
    otherClass.name = "SomethingElse";
    otherClass.fields = {{"userToken", "t"}};
    // Registering the class lets that archive decode, so it is rejected for its class rather than
    // as unreadable data.
    fnd::KeyedUnarchiver::registerClass("SomethingElse", [] { return std::make_shared<ForeignFields>(); });

    struct Case {
        const char* what;
        fnd::Value stored;
    };
    const Case cases[] = {
        {"random bytes", fnd::Data::fromString("\x01\x02not an archive\xff")},
        {"empty data", fnd::Data()},
        {"truncated archive", fnd::Data::fromString(good.substr(0, good.size() / 2))},
        {"text, not data", fnd::Value(good)},
        {"a number", fnd::Value(7)},
        {"an archive of another class", fnd::KeyedArchiver::archivedDataWithRootObject(otherClass)},
    };
    for (const auto& c : cases) {
        defaults().setObject(c.stored, "loginUser");
        EXPECT_EQ(ETUIUtil::getLoginModel(), nullptr) << c.what;
        EXPECT_FALSE(ETUIUtil::isOrLogin()) << c.what;
    }

    // A model archive whose fields are not text: those fields read as absent.
    ForeignFields odd;
    // Only userToken is text; 12, null and a one-element array each read as absent rather than
    // failing the whole model.
    odd.fields = {{"userName", 12}, {"userHead", fnd::Value::null()}, {"userToken", "t"}, {"parleId", fnd::Array{"p"}}};
    defaults().setObject(fnd::KeyedArchiver::archivedDataWithRootObject(odd), "loginUser");
    auto read = ETUIUtil::getLoginModel();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->userName, std::nullopt);
    EXPECT_EQ(read->userHead, std::nullopt);
    EXPECT_EQ(read->userToken, Text("t"));
    EXPECT_EQ(read->parleId, std::nullopt);
}

// Each getLoginModel decodes a new object, so changing one read affects neither storage nor other
// reads. The change takes effect only through setLoginModel, and even then earlier reads keep
// their old values.
TEST_F(LoginModelTest, EveryReadIsAFreshObjectThatChangesNothingStored) {
    ETUIUtil::setLoginModel(model("li", "h", "t", "p"));
    auto first = ETUIUtil::getLoginModel();
    auto second = ETUIUtil::getLoginModel();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);

    first->userName = "changed";
    first->userToken.reset();
    EXPECT_EQ(ETUIUtil::getLoginModel()->userName, Text("li"));
    EXPECT_EQ(second->userName, Text("li"));

    ETUIUtil::setLoginModel(first);
    auto third = ETUIUtil::getLoginModel();
    EXPECT_EQ(third->userName, Text("changed"));
    EXPECT_EQ(third->userToken, std::nullopt);
    EXPECT_EQ(second->userName, Text("li")) << "an earlier read is not updated";
}

}  // namespace
}  // namespace dravo
