/*
 * Checks ContractListModel::getContractModel, which turns a JSON array into records. It keeps
 * array order and skips elements that are not objects, and it reads a numeric cid as text. ctype
 * and cstatus stay as values, and anything that is not an array gives no records.
 */
#include <gtest/gtest.h>

#include <string>

#include "consultation-pages/contracts/ContractListModel.h"
#include "support/Harness.h"

namespace dravo {
namespace {

using ContractListModelTest = test::PlatformTest;

TEST_F(ContractListModelTest, RecordsComeFromTheObjectsOfTheArrayInOrder) {
    const fnd::Value json = fnd::Value::fromJSON(R"([
        {"cid": "1001", "cname": "房屋租赁合同", "ctype": 1, "cstatus": 0, "curl": "http://h/files/a.docx",
         "remark": "加急", "date": "2024-03-01T10:20:00", "extra": true},
        "not a record",
        {"cid": 1002, "cname": "劳动合同", "ctype": "3", "cstatus": "1"},
        null,
        {"cid": "1003", "ctype": 2.0, "remark": null}
    ])");
    // "not a record" and null are skipped, so five elements give three records.
    auto records = ContractListModel::getContractModel(json);
    ASSERT_EQ(records.size(), 3u);

    const auto& a = *records[0];
    EXPECT_EQ(a.cid, "1001");
    EXPECT_EQ(a.cname, "房屋租赁合同");
    EXPECT_EQ(a.curl, "http://h/files/a.docx");
    EXPECT_EQ(a.remark, "加急");
    EXPECT_EQ(a.date, "2024-03-01T10:20:00");
    EXPECT_EQ(a.className(), "ContractListModel");

    struct Kind {
        std::string cid, ctype, cstatus;
    };
    // ctype 2.0 describes as "2", numeric strings keep their text, and a missing cstatus describes
    // as "(null)".
    const Kind kinds[] = {{"1001", "1", "0"}, {"1002", "3", "1"}, {"1003", "2", "(null)"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kinds[i].cid);
        EXPECT_EQ(records[i]->cid, kinds[i].cid) << "a number id reads as its text";
        EXPECT_EQ(records[i]->ctype.description(), kinds[i].ctype);
        EXPECT_EQ(records[i]->cstatus.description(), kinds[i].cstatus);
    }
    // A null remark and a missing curl both read as empty text.
    EXPECT_EQ(records[2]->remark, "") << "null reads as no text";
    EXPECT_EQ(records[2]->curl, "");
}

TEST_F(ContractListModelTest, NoArrayGivesNoRecords) {
    // Absent, null, a string that merely looks like an array, a dictionary and an empty array all
    // give an empty result; a string is never parsed as JSON here.
    const fnd::Value notArrays[] = {fnd::Value(), fnd::Value::null(), fnd::Value("[]"),
                                    fnd::Value(fnd::Dictionary{{"cid", "1"}}), fnd::Value(fnd::Array{})};
    for (const auto& v : notArrays) EXPECT_TRUE(ContractListModel::getContractModel(v).empty()) << v.description();
}

}  // namespace
}  // namespace dravo
