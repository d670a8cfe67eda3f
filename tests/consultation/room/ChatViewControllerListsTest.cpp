// The room's contract and service lists against the sandbox API server:
// what is asked, how pages add up and stop, and what failed, unusable or late
// answers do.
#include "RoomListsTestSupport.h"

#include "consultation-pages/contracts/ContractCell.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "consultation-pages/forms/DraftContractController.h"
#include "consultation-pages/forms/EditContractController.h"
#include "consultation-pages/forms/ModifyContractController.h"
#include "consultation-pages/services/ServiceCell.h"
#include "consultation-pages/services/ServiceListModel.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"

namespace dravo::test {
namespace {

using sandbox::Reply;

// Opening the room asks each list once. The contract request carries the page number i=1 next to
// sid and tok, while the service request has no page field. Both answers are in by the time open
// returns.
TEST_F(RoomTest, OpeningAsksEachListOnceForItsFirstPage) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
    const auto contracts = server.requestsTo(kContractListRoute);
    const auto services = server.requestsTo(kServiceListRoute);
    ASSERT_EQ(contracts.size(), 1u);
    ASSERT_EQ(services.size(), 1u);
    EXPECT_EQ(contracts[0].method, "GET");
    // The query is compared as a whole, so any extra or missing field fails here, not just a wrong
    // value.
    EXPECT_EQ(contracts[0].queryItems(), (sandbox::Fields{{"i", "1"}, {"sid", "7"}, {"tok", "demo-token"}}));
    EXPECT_EQ(services[0].queryItems(), (sandbox::Fields{{"sid", "7"}, {"tok", "demo-token"}}));

    // The sandbox's first pages hold 10 contracts and 3 service banners; the later tests build on
    // these counts.
    EXPECT_EQ(room->contractList()->numberOfRowsInSection(0), 10);
    EXPECT_EQ(room->serviceList()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(room->contractData().front()->cname, "房屋租赁合同");
    EXPECT_EQ(room->serviceData().front()->pid, "101");
    // The room was opened with an empty mobile, so this number can only have come from a list
    // answer filling the gap.
    EXPECT_EQ(room->mobile, "13800138000");
    // After one non-empty page the count is 1, and isPage stays false until an empty page ends the
    // list.
    EXPECT_EQ(room->pageCount(), 1);
    EXPECT_FALSE(room->isPage());
    // Both pull-down headers must have stopped once their answers arrived, or the spinners would
    // stay up.
    EXPECT_FALSE(ui::refreshHeader(*room->contractList())->isRefreshing());
    EXPECT_FALSE(ui::refreshHeader(*room->serviceList())->isRefreshing());
    // With rows present, the empty-contracts panel is not attached anywhere.
    EXPECT_EQ(room->noContractListView()->superview(), nullptr);
}

// The user taps "提交" and then the title bar's back while the request is on
// its way: what the server did still takes effect once it answers.
TEST_F(RoomTest, ARequestAnsweredAfterItsFormWasLeftDropsTheDraftsAndReloadsTheList) {
    // Each form saves its typed text under its own UserDefaults keys; draftKeys lists the ones
    // that case must keep and then drop.
    struct Case {
        const char* form;
        std::vector<const char*> draftKeys;
    };
    // Review and drafting are opened through the room's contract button; modification is pushed
    // directly with an existing contract.
    const Case cases[] = {
        {"review", {"DRAFTCONTRACT", "DRAFTREMARKS"}},
        {"drafting", {"EDITCONTRACT", "EDITREMARKS"}},
        {"modification", {"MODIFYREMARKS"}},
    };
    // The defaults persist across cases, so each case checks only its own keys, both on back and
    // after the answer.
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
        // Kept so the modification case can check, after the reload, that the same cid is still
        // first.
        const auto modified = room->contractData().front();
        std::shared_ptr<ContractFormController> form;
        const std::string form_name = c.form;
        if (form_name == "modification") {
            auto modify = std::make_shared<ModifyContractController>();
            modify->contractModel = modified;
            navigation->pushViewController(modify, true);
            runUntilIdle();
            modify->remarksText()->setText("第三条请改");
            form = modify;
        } else {
            ui::Button bar;
            // Tag 0 opens the review form and tag 1 the drafting form; both arrive as
            // ContractRequestController, as the cast below requires.
            bar.setTag(form_name == "review" ? 0 : 1);
            room->contractButtonClick(bar);
            runUntilIdle();
            auto request = std::dynamic_pointer_cast<ContractRequestController>(navigation->topViewController());
            ASSERT_TRUE(request);
            request->contractText()->setText("股权转让协议");
            request->remarksText()->setText("请尽快");
            form = request;
        }
        // Counting the pages asked before the submit lets the later check tell the reload apart
        // from the room's opening requests.
        const auto listsBefore = pagesAsked().size();

        // The hold keeps the submit's answer back until release, which is what lets back be tapped
        // while the request is in flight.
        auto hold = server.holdNext("/cgi/service/contractmanage.aspx");
        ASSERT_TRUE(tap(form->rightButton()));
        // Waiting for arrival puts the back tap after the server has the request, so the request
        // is really on its way when the form is left.
        ASSERT_TRUE(hold->waitUntilArrived());
        ASSERT_TRUE(tap(form->backButton()));
        runUntilIdle();
        ASSERT_EQ(navigation->topViewController(), room);
        // Leaving the form alone must not clear the drafts; only a server answer does.
        for (const char* key : c.draftKeys) EXPECT_TRUE(defaults.stringForKey(key)) << key << " kept on back";
        // The weak pointer proves the form is freed, so whatever handles the answer cannot rely on
        // the form being alive.
        std::weak_ptr<ContractFormController> gone = form;
        form.reset();
        ASSERT_TRUE(gone.expired()) << "nothing holds the form once it is left";

        // Once the answer goes out, settle runs the event loop until the reload and the
        // UserDefaults changes have happened.
        hold->release();
        settle();
        for (const char* key : c.draftKeys) EXPECT_FALSE(defaults.stringForKey(key)) << key << " dropped: it was sent";
        const auto pages = pagesAsked();
        // A reload must have been asked after the submit, and the last page asked is 1, because
        // the list starts over.
        ASSERT_GT(pages.size(), listsBefore) << "the room reloads its contracts";
        EXPECT_EQ(pages.back(), "1");
        // A modification keeps the contract's cid, and the reloaded row reports ctype 2; the other
        // forms put the newly named contract first.
        if (form_name == "modification") {
            ASSERT_FALSE(room->contractData().empty());
            EXPECT_EQ(room->contractData().front()->cid, modified->cid);
            EXPECT_EQ(room->contractData().front()->ctype.description(), "2") << "shown as a modification request";
        } else {
            EXPECT_EQ(contractNames().front(), "股权转让协议");
        }
        // With the form gone, no alert is left on top of the room.
        EXPECT_FALSE(topAlert()) << "no notice without its form";
    }
}

// Scrolling to the end asks the next page, and each non-empty page adds its rows. The sandbox's
// page 2 has 2 rows, so 10 + 2 = 12.
TEST_F(RoomTest, LaterPagesAddUpUntilAnEmptyOneStopsTheFooterUntilAPullDown) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
    scrollContractsToEnd();
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(room->contractData().size(), 12u);
    EXPECT_EQ(room->contractData()[10]->cname, "装修合同");
    EXPECT_EQ(room->contractData()[11]->cname, "运输合同");
    // Page 2 was not empty, so the footer goes back to Idle and a further scroll may ask page 3.
    EXPECT_EQ(footerState(), ui::RefreshState::Idle);

    // Page 3 comes back empty: no rows are added, isPage turns true and the footer switches to
    // NoMoreData.
    scrollContractsToEnd();
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(room->contractData().size(), 12u);
    EXPECT_TRUE(room->isPage());
    EXPECT_EQ(footerState(), ui::RefreshState::NoMoreData);

    // The footer asks nothing more, even when code starts it.
    scrollContractsToEnd();
    // Starting the footer from code must neither send a request nor leave the footer spinning
    // while NoMoreData holds.
    ui::refreshFooter(*room->contractList())->beginRefreshing();
    settle();
    EXPECT_EQ(pagesAsked().size(), 3u);
    EXPECT_FALSE(ui::refreshFooter(*room->contractList())->isRefreshing());

    // A pull-down asks page 1 again. Its 10 rows replace all 12, the count resets to 1, isPage
    // clears and the footer is Idle again, so the next scroll asks page 2.
    pullContracts();
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "3", "1"}));
    EXPECT_EQ(room->contractData().size(), 10u) << "page 1 takes the rows' place";
    EXPECT_FALSE(room->isPage());
    EXPECT_EQ(room->pageCount(), 1);
    EXPECT_EQ(footerState(), ui::RefreshState::Idle);
    scrollContractsToEnd();
    EXPECT_EQ(pagesAsked().back(), "2");
    EXPECT_EQ(room->contractData().size(), 12u);
}

// Each bad answer to page 2 leaves the count at 1, so the next scroll asks page 2 again rather
// than page 3.
TEST_F(RoomTest, AFailedOrUnusablePageIsAskedForAgain) {
    struct Case {
        const char* what;
        Reply reply;
    };
    const Case cases[] = {
        {"server error", Reply::text("busy", 500)},
        {"not JSON", Reply::text("<html>maintenance</html>", 200, "text/html")},
        {"no returnObject", Reply::json(fnd::Dictionary{{"isError", 1}, {"errormessage", "请重新登录"}})},
        {"returnObject not an object", Reply::json(fnd::Dictionary{{"returnObject", "none"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Requests are cleared per case so pagesAsked reflects only this open and its scrolls.
        server.clearRequests();
        open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
        // Only the first ask of page 2 gets the bad reply; the retry gets the sandbox's normal
        // page, as the 12 rows below show.
        server.answer(std::string(kContractListRoute) + "?i=2", c.reply);
        scrollContractsToEnd();
        EXPECT_EQ(room->pageCount(), 1);
        EXPECT_EQ(room->contractData().size(), 10u);
        // A failure must not mark the list as finished: the footer is Idle, not NoMoreData.
        EXPECT_EQ(footerState(), ui::RefreshState::Idle);
        scrollContractsToEnd();
        EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "2"}));
        EXPECT_EQ(room->contractData().size(), 12u);
        EXPECT_EQ(room->pageCount(), 2);
    }
}

// A page is a handful of records: an answer that brings far more, in records
// or in bytes, is refused whole with the server-error notice, the rows shown
// stay, and the page is asked for again. A page at the bound still adds up.
TEST_F(RoomTest, AnAnswerPastWhatAPageMayBringIsRefusedAndTheRowsShownStay) {
    // The body is built as raw JSON text, so an answer can reach sizes past the bounds. Records
    // are joined with commas inside contractarray.
    auto listing = [](std::size_t records, const std::string& each) {
        std::string body = R"({"returnObject":{"contractarray":[)";
        for (std::size_t i = 0; i < records; ++i) body += (i ? "," : "") + each;
        return Reply::text(body + "]}}", 200, "application/json");
    };
    const std::string named = R"({"cid":"9","cname":"附加合同"})";
    struct Case {
        const char* what;
        Reply reply;
        bool refused;
    };
    // Each "{}" plus its comma is 3 bytes, so 100,000 records make about 300,000 bytes. The third
    // case pads one remark with kMaxAnswerBytes x's, so the body alone passes the byte bound. The
    // last case sits exactly at the record bound.
    const Case cases[] = {
        {"100,000 empty records in 300 KB", listing(100'000, "{}"), true},
        {"one record more than a page may bring", listing(ContractListModel::kMaxRecordsPerPage + 1, named), true},
        {"one record in more bytes than an answer may have",
         listing(1, R"({"cname":"长合同","remark":")" + std::string(ContractListModel::kMaxAnswerBytes, 'x') + R"("})"),
         true},
        {"as many records as a page may bring", listing(ContractListModel::kMaxRecordsPerPage, named), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
        // The alert count is taken after open, so exactly one new alert can be attributed to the
        // refused page.
        const std::size_t alertsBefore = shownAlerts().size();
        server.answer(std::string(kContractListRoute) + "?i=2", c.reply);
        scrollContractsToEnd();
        if (!c.refused) {
            // At the bound, page 2 is accepted whole: 10 rows plus kMaxRecordsPerPage, with no
            // alert.
            EXPECT_EQ(room->contractData().size(), 10 + ContractListModel::kMaxRecordsPerPage);
            EXPECT_EQ(room->pageCount(), 2);
            EXPECT_EQ(shownAlerts().size(), alertsBefore);
            continue;
        }
        // A refused page adds nothing and leaves the count at 1, so it is asked again just as a
        // failed page is.
        EXPECT_EQ(room->contractData().size(), 10u);
        EXPECT_EQ(room->pageCount(), 1);
        EXPECT_EQ(footerState(), ui::RefreshState::Idle);
        ASSERT_EQ(shownAlerts().size(), alertsBefore + 1);
        EXPECT_EQ(shownAlerts().back()->message().value_or(""), "服务器返回错误");
        // The retry gets the normal page 2: pages 1, 2, 2 and 10 + 2 = 12 rows.
        scrollContractsToEnd();
        EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "2"}));
        EXPECT_EQ(room->contractData().size(), 12u);
    }

    // A pull-down answered so keeps the rows it would have replaced.
    open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
    // Same bound on a pull-down: the oversized page 1 is refused, and the 10 rows it would have
    // replaced stay, ending with the original last contract.
    const std::size_t alertsBefore = shownAlerts().size();
    server.answer(std::string(kContractListRoute) + "?i=1", listing(100'000, "{}"));
    pullContracts();
    EXPECT_EQ(contractNames().size(), 10u);
    EXPECT_EQ(contractNames().back(), "买卖合同");
    ASSERT_EQ(shownAlerts().size(), alertsBefore + 1);
    EXPECT_EQ(shownAlerts().back()->message().value_or(""), "服务器返回错误");
}

// Whatever a page-2 answer brings, it must not touch the list once a newer pull-down has asked
// page 1.
TEST_F(RoomTest, AnAnswerToARequestBeforeTheLatestPullDownChangesNothing) {
    struct Case {
        const char* what;
        Reply late;
    };
    const Case cases[] = {
        {"a page", Reply::json(fnd::Dictionary{
                       {"returnObject", fnd::Dictionary{{"contractarray", fnd::Array{fnd::Dictionary{
                                                                              {"cid", "9001"}, {"cname", "旧页合同"}}}}}}})},
        {"a failure", Reply::text("busy", 500)},
        {"an empty page", Reply::json(fnd::Dictionary{{"returnObject", fnd::Dictionary{{"contractarray", fnd::Array{}}}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open({.group = "g1", .sid = "7", .mobile = "", .contract = true});
        // The reply is copied so the hold is attached to this case only; the server keeps the
        // answer back until release.
        auto late = c.late;
        late.hold = std::make_shared<sandbox::Hold>();
        server.answer(std::string(kContractListRoute) + "?i=2", late);
        auto table = room->contractList();
        // Scrolling 20 points past the maximum offset starts the footer, which asks page 2.
        scrollTo(table, {0, table->maximumContentOffset().y + 20});
        ASSERT_TRUE(late.hold->waitUntilArrived());
        runUntilIdle();

        // A negative offset of 90 points pulls the header down, which asks page 1 while page 2 is
        // still held.
        scrollTo(table, {0, -90});
        // The pull-down's page 1 comes back first; the page 2 asked before it comes late.
        while (server.requestsTo(kContractListRoute).size() < 3) runUntilIdle();
        late.hold->release();
        settle();
        // The list looks just as after a fresh page 1. In the empty-page case, the earlier test
        // shows this answer would otherwise have set isPage and NoMoreData.
        EXPECT_EQ(room->contractData().size(), 10u);
        EXPECT_EQ(room->contractData().back()->cname, "买卖合同");
        EXPECT_EQ(room->pageCount(), 1);
        EXPECT_FALSE(room->isPage());
        EXPECT_EQ(footerState(), ui::RefreshState::Idle);
        // Page 2 is asked again and brings the sandbox's 2 rows, 10 + 2.
        scrollContractsToEnd();
        EXPECT_EQ(pagesAsked().back(), "2");
        EXPECT_EQ(room->contractData().size(), 12u);
        // Requests are cleared so the next case's wait for three requests counts from zero.
        server.clearRequests();
    }
}

// Group g2 opened without a sid: the answers supply sid 8, but no contracts, banners or phone
// number.
TEST_F(RoomTest, AServiceWithoutContractsPlugsOrPhoneShowsItsEmptyPages) {
    open({.group = "g2", .sid = std::nullopt, .mobile = "", .contract = true});
    EXPECT_EQ(room->sid, "8");
    EXPECT_TRUE(room->contractData().empty());
    // With no contracts, the panel is attached to the contract table itself.
    EXPECT_EQ(room->noContractListView()->superview(), room->contractList());
    EXPECT_EQ(room->serviceList()->numberOfRowsInSection(0), 0);

    // Tapping phone with no number shows a single-button notice instead of dialing.
    tap(room->phoneButton());
    auto alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示信息");
    EXPECT_EQ(alert->message(), "暂无号码提供");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "我知道了");
    EXPECT_EQ(alert->numberOfButtons(), 1);

    // A contract arrives (the request forms post this once one was made): the panel goes.
    {
        // The lock guards the demo data the server answers from while a contract is added to
        // service 8 of its first user.
        std::lock_guard lock(server.demoMutex());
        server.demo().users[0].contracts["8"].push_back({"7001", "新合同", 3, 0, "", "", "2024-03-01T10:00:00"});
    }
    // The notification makes the room ask its contracts again; the new one is then the only row
    // and the panel is detached.
    fnd::NotificationCenter::defaultCenter().post("CONTRACTNEEDFRESH");
    settle();
    EXPECT_EQ(contractNames(), (std::vector<std::string>{"新合同"}));
    EXPECT_EQ(room->noContractListView()->superview(), nullptr);
}

// Without a sid, the first requests name the group as parleid. The pull-down then uses sid 7,
// learned from the first answer. An empty or blank token leaves tok out, as being signed out does.
TEST_F(RoomTest, ListRequestsNameTheUserAndTheServiceOrGroup) {
    struct Case {
        const char* what;
        std::optional<std::string> token;  // nothing: signed out
        std::optional<std::string> sid;
        sandbox::Fields first;   // the first service request
        sandbox::Fields later;   // after a pull-down
    };
    const Case cases[] = {
        {"group only", "demo-token", std::nullopt, {{"parleid", "g1"}, {"tok", "demo-token"}},
         {{"sid", "7"}, {"tok", "demo-token"}}},
        {"sid given", "demo-token", "7", {{"sid", "7"}, {"tok", "demo-token"}}, {{"sid", "7"}, {"tok", "demo-token"}}},
        {"empty token", "", std::nullopt, {{"parleid", "g1"}}, {{"sid", "7"}}},
        {"blank token", " \t", "7", {{"sid", "7"}}, {{"sid", "7"}}},
        {"signed out", std::nullopt, std::nullopt, {{"parleid", "g1"}}, {{"sid", "7"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.clearRequests();
        // Signing out is done by clearing the login model, which each later case overwrites with
        // signIn.
        if (c.token) signIn(*c.token);
        else ETUIUtil::setLoginModel(nullptr);
        open({.group = "g1", .sid = c.sid, .mobile = "", .contract = false});
        // Pulling the service list down sends the second service request, whose fields are checked
        // as later.
        scrollTo(room->serviceList(), {0, -90});
        settle();
        const auto services = server.requestsTo(kServiceListRoute);
        ASSERT_EQ(services.size(), 2u);
        EXPECT_EQ(services[0].queryItems(), c.first);
        EXPECT_EQ(services[1].queryItems(), c.later);
        const auto contracts = server.requestsTo(kContractListRoute);
        ASSERT_EQ(contracts.size(), 1u);
        // The contract request carries the same fields as the first service request, with i=1 put
        // in front.
        sandbox::Fields withPage = c.first;
        withPage.insert(withPage.begin(), {"i", "1"});
        EXPECT_EQ(contracts[0].queryItems(), withPage);
    }
}

// Answers only fill a sid or mobile the room lacks, or holds blank. Values set when the room was
// opened stay.
TEST_F(RoomTest, ListAnswersFillTheRoomsGapsAndReplaceNothing) {
    struct Case {
        const char* what;
        std::optional<std::string> sid;
        std::string mobile;
        fnd::Value answeredSid;
        fnd::Value answeredMobile;
        std::optional<std::string> sidAfter;
        std::string mobileAfter;
    };
    // A numeric sid 7 is taken as "7", but a numeric mobile such as 138 is not taken. A blank or
    // null value fills nothing.
    const Case cases[] = {
        {"gaps, number", std::nullopt, "", 7, "13800138000", "7", "13800138000"},
        {"gaps, text", std::nullopt, " ", "7", "13900000000", "7", "13900000000"},
        {"set by the creator", "8", "110", 7, "13800138000", "8", "110"},
        {"nothing usable", std::nullopt, "", fnd::Value(), "  ", std::nullopt, ""},
        {"null and blank", std::nullopt, "", fnd::Value::null(), fnd::Value(), std::nullopt, ""},
        {"blank sid", std::nullopt, "", " ", 138, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fnd::Dictionary info;
        // An absent value leaves the key out of serviceinfo, while null() puts a JSON null in it;
        // the cases cover both.
        if (!c.answeredSid.isAbsent()) info["sid"] = c.answeredSid;
        if (!c.answeredMobile.isAbsent()) info["mobile"] = c.answeredMobile;
        const Reply reply = Reply::json(fnd::Dictionary{
            {"returnObject", fnd::Dictionary{{"serviceinfo", info}, {"plugarray", fnd::Array{}}}}});
        // answerAlways serves these replies to every request of the case; the contract answer's
        // empty returnObject adds no rows.
        server.answerAlways(kServiceListRoute, reply);
        server.answerAlways(kContractListRoute, Reply::json(fnd::Dictionary{{"returnObject", fnd::Dictionary{}}}));
        open({.group = "g1", .sid = c.sid, .mobile = c.mobile, .contract = false});
        EXPECT_EQ(room->sid, c.sidAfter);
        EXPECT_EQ(room->mobile, c.mobileAfter);
    }
}

TEST_F(RoomTest, AServiceListThatComesBackEmptyShowsNoRowsAndAFailureKeepsThem) {
    open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
    ASSERT_EQ(room->serviceList()->numberOfRowsInSection(0), 3);
    // A 503 on the pull-down keeps the 3 banners and still stops the header.
    server.answer(kServiceListRoute, Reply::text("busy", 503));
    scrollTo(room->serviceList(), {0, -90});
    settle();
    EXPECT_EQ(room->serviceList()->numberOfRowsInSection(0), 3);
    EXPECT_FALSE(ui::refreshHeader(*room->serviceList())->isRefreshing());

    // An answer with an empty plugarray is a valid list and clears the banners.
    server.answer(kServiceListRoute, Reply::json(fnd::Dictionary{{"returnObject", fnd::Dictionary{{"plugarray", fnd::Array{}}}}}));
    scrollTo(room->serviceList(), {0, -90});
    settle();
    EXPECT_EQ(room->serviceList()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(room->serviceData().empty());
}

// The service list is bounded as a contract page is: an answer of 10 MB of
// empty records, or more records than the list may bring, is refused whole
// with the server-error notice and the banners shown stay; one at the bound
// still shows.
TEST_F(RoomTest, AServiceListPastWhatItMayBringIsRefusedAndTheBannersShownStay) {
    // reserve sizes the string once, so the roughly 10 MB body is not built through repeated
    // reallocation.
    auto plugs = [](std::size_t records, const std::string& each) {
        std::string body = R"({"returnObject":{"plugarray":[)";
        body.reserve(body.size() + records * (each.size() + 1) + 4);
        for (std::size_t i = 0; i < records; ++i) {
            if (i) body += ',';
            body += each;
        }
        return Reply::text(body + "]}}", 200, "application/json");
    };
    const std::string named = R"({"pid":"9","sname":"合同审查","title":"http://127.0.0.1/b.png"})";
    struct Case {
        const char* what;
        Reply reply;
        bool refused;
    };
    // 10 * 1024 * 1024 / 3 is 3,495,253 records of 3 bytes each, about 10 MB. The other cases
    // mirror the contract page bounds: one record over kMaxRecords, one over kMaxAnswerBytes, and
    // exactly kMaxRecords.
    const Case cases[] = {
        {"10 MB of empty records", plugs(10 * 1024 * 1024 / 3, "{}"), true},
        {"one record more than the list may bring", plugs(ServiceListModel::kMaxRecords + 1, named), true},
        {"one record in more bytes than an answer may have",
         plugs(1, R"({"sname":"长服务","intr":")" + std::string(ServiceListModel::kMaxAnswerBytes, 'x') + R"("})"), true},
        {"as many records as the list may bring", plugs(ServiceListModel::kMaxRecords, named), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens afresh, so it starts from the sandbox's 3 banners whatever the previous
        // case left.
        open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
        ASSERT_EQ(room->serviceList()->numberOfRowsInSection(0), 3);
        const std::size_t alertsBefore = shownAlerts().size();
        server.answer(kServiceListRoute, c.reply);
        scrollTo(room->serviceList(), {0, -90});
        settle();
        // Refused or not, the header must stop spinning.
        EXPECT_FALSE(ui::refreshHeader(*room->serviceList())->isRefreshing());
        if (!c.refused) {
            EXPECT_EQ(room->serviceList()->numberOfRowsInSection(0), static_cast<long>(ServiceListModel::kMaxRecords));
            EXPECT_EQ(room->serviceData().back()->sname, "合同审查");
            EXPECT_EQ(shownAlerts().size(), alertsBefore);
            continue;
        }
        // A refused list keeps both the table rows and the data behind them at 3, and shows one
        // server-error alert.
        EXPECT_EQ(room->serviceList()->numberOfRowsInSection(0), 3);
        EXPECT_EQ(room->serviceData().size(), 3u);
        ASSERT_EQ(shownAlerts().size(), alertsBefore + 1);
        EXPECT_EQ(shownAlerts().back()->message().value_or(""), "服务器返回错误");
    }
}

TEST_F(RoomTest, RowsAreCardsAndBannersOfTheirOwnAtTheirHeights) {
    struct Case {
        std::optional<ui::Size> mode;
        double serviceRow;
    };
    // serviceRowHeight depends on the main screen's mode: 147.5 at 750x1334 and 126 at 640x1136.
    // Both larger modes and an unknown mode give 163.
    for (const auto& c : {Case{ui::Size{750, 1334}, 147.5}, Case{ui::Size{640, 1136}, 126}, Case{ui::Size{1242, 2208}, 163},
                          Case{ui::Size{1080, 1920}, 163}, Case{std::nullopt, 163}}) {
        ui::Screen::mainScreen().setCurrentModeSize(c.mode);
        EXPECT_EQ(ChatViewController::serviceRowHeight(), c.serviceRow);
    }
    // The mode is set back to 750x1334 before open, so the table layout below uses 375-point
    // widths and the 147.5 service row.
    ui::Screen::mainScreen().setCurrentModeSize(ui::Size{750, 1334});
    open({.group = "g1", .sid = "7", .mobile = "", .contract = false});
    auto contracts = room->contractList();
    auto services = room->serviceList();
    EXPECT_EQ(contracts->rectForRowAtIndexPath(ui::IndexPath::indexPathForRow(1, 0)).height(), 138);
    EXPECT_EQ(services->rectForRowAtIndexPath(ui::IndexPath::indexPathForRow(1, 0)).height(), 147.5);

    const auto row = [](long r) { return ui::IndexPath::indexPathForRow(r, 0); };
    // Asking twice for the same row must return two different cells, since contract cells are not
    // reused.
    auto first = std::dynamic_pointer_cast<ContractCell>(room->cellForRowAtIndexPath(*contracts, row(0)));
    auto again = std::dynamic_pointer_cast<ContractCell>(room->cellForRowAtIndexPath(*contracts, row(0)));
    ASSERT_TRUE(first && again);
    EXPECT_NE(first, again) << "every row gets a card of its own";
    EXPECT_EQ(first->listData(), room->contractData()[0]);
    EXPECT_EQ(first->delegate(), std::dynamic_pointer_cast<fnd::Object>(room));
    EXPECT_EQ(first->selectionStyle(), ui::TableViewCellSelectionStyle::None);
    // Banners, unlike contract cards, come with the serviceCell reuse identifier.
    auto banner = std::dynamic_pointer_cast<ServiceCell>(room->cellForRowAtIndexPath(*services, row(2)));
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->reuseIdentifier(), "serviceCell");

    // The page content: tables side by side with the chat, the bar under the contracts.
    EXPECT_EQ(services->frame(), ui::Rect(750, 0, 375, 667 - 64));
    EXPECT_EQ(contracts->frame(), ui::Rect(0, 0, 375, 667 - 64 - 44));
    EXPECT_EQ(room->contractView()->superview(), room->backView());
    const auto panel = room->noContractListView();
    // The panel covers the full page height, and its single subview matches the contract table's
    // shorter area.
    EXPECT_EQ(panel->frame(), ui::Rect(0, 0, 375, 667 - 64));
    ASSERT_EQ(panel->subviews().size(), 1u);
    EXPECT_EQ(panel->subviews()[0]->frame(), ui::Rect(0, 0, 375, 667 - 64 - 44));
}

}  // namespace
}  // namespace dravo::test
