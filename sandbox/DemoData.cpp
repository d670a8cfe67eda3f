/*
 * Builds the standard demo data and gives the lookups the API handlers use on it. The lookups
 * return pointers into the DemoData's vectors and maps, which stay valid only while those
 * containers are not reallocated or erased from. The seeded contracts include in-progress requests
 * with no document and finished or closed contracts with a served document path.
 */
#include "sandbox/DemoData.h"

namespace sandbox {

// Service "7" gets three plugs; service "8" has an empty phone and no plugs; user li holds twelve
// contracts under sid "7".
DemoData DemoData::standard() {
    DemoData d;
    DemoService s7{"7", "g1", "13800138000", {}};
    s7.plugs = {
        {"101", "合同审核", "律师逐条审核您的合同", "/web/info/101", 199, "/images/plug101.png"},
        {"102", "合同起草", "律师按您的需要起草合同", "/web/info/102", 499, "/images/plug102.png"},
        {"103", "律师函", "以律师名义发出的正式函件", "/web/info/103", 299, "/images/plug103.png"},
    };
    d.services.push_back(std::move(s7));
    d.services.push_back({"8", "g2", "", {}});

    DemoUser li{"demo-token", "li", {}};
    std::vector<DemoContract> contracts;
    // Twelve entries, newest first, covering every kind the app shows.
    struct Seed { long ctype; long cstatus; const char* name; };
    const Seed seeds[] = {
        {1, 0, "房屋租赁合同"}, {3, 0, "劳动合同"},     {2, 0, "采购合同"},   {0, 1, "保密协议"},
        {1, 1, "借款合同"},     {3, 1, "股权转让协议"}, {0, 1, "服务合同"},   {0, 1, "委托合同"},
        {0, 1, "合作协议"},     {0, 1, "买卖合同"},     {0, 1, "装修合同"},   {0, 1, "运输合同"},
    };
    int n = 0;
    for (const auto& seed : seeds) {
        DemoContract c;
        // The cids run 1001 to 1012 in seed order; since lists are newest first, 1001 is treated
        // as the newest.
        c.cid = std::to_string(1001 + n);
        c.cname = seed.name;
        c.ctype = seed.ctype;
        c.cstatus = seed.cstatus;
        // A document path is set for a finished contract (ctype neither 1 nor 3) or for any
        // contract not in progress. So 1001 (1,0) and 1002 (3,0) have none, 1003 (2,0) has one
        // because it counts as finished, and the other nine do as well: 10 of 12 in all.
        bool finished = seed.ctype != 1 && seed.ctype != 3;
        if (finished || seed.cstatus != 0) c.document = "/files/contract-" + c.cid + ".docx";
        c.remark = "";
        // The day is n+1, zero-padded below 10, and the minute is 20 + n % 10. So n = 0 gives day
        // 01 at 10:20:00, n = 8 gives day 09, and n = 11 gives day 12 at 10:21:00.
        c.date = "2024-03-" + std::string(n < 9 ? "0" : "") + std::to_string(n + 1) + "T10:2" + std::to_string(n % 10) + ":00";
        contracts.push_back(std::move(c));
        ++n;
    }
    li.contracts["7"] = std::move(contracts);
    d.users.push_back(std::move(li));
    return d;
}

// A non-empty sid decides alone: if it matches no service, the result is null even when parleid
// matches. When both are empty, nothing matches.
DemoService* DemoData::serviceBySidOrGroup(const std::string& sid, const std::string& parleid) {
    for (auto& s : services) {
        if (!sid.empty() ? s.sid == sid : (!parleid.empty() && s.parleid == parleid)) return &s;
    }
    return nullptr;
}

DemoUser* DemoData::userByToken(const std::string& token) {
    // An empty token never signs anyone in, even a user whose stored token is empty.
    if (token.empty()) return nullptr;
    for (auto& u : users)
        if (u.token == token) return &u;
    return nullptr;
}

// Searches every service's list in map order, keyed by sid, and returns the first contract with
// that cid. sid is written only when a contract is found.
DemoContract* DemoData::contract(DemoUser& user, const std::string& cid, std::string* sid) {
    for (auto& [s, list] : user.contracts) {
        for (auto& c : list) {
            if (c.cid == cid) {
                if (sid) *sid = s;
                return &c;
            }
        }
    }
    return nullptr;
}

// The document body is one text line, "Contract <cid>: <cname>", followed by a newline.
std::string demoDocumentContent(const DemoContract& contract) {
    return "Contract " + contract.cid + ": " + contract.cname + "\n";
}

}  // namespace sandbox
