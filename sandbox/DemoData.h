#pragma once
// The sandbox's demo data: one signed-in user, two services with their plug
// (service) lists and the user's contracts and contract requests.
#include <map>
#include <string>
#include <vector>

namespace sandbox {

struct DemoContract {
    std::string cid;
    std::string cname;
    long ctype = 0;    // 1 drafting request, 2 modification request, 3 review request, else finished
    long cstatus = 1;  // 0 in progress
    std::string document;  // served path of the document ("/files/..."), empty when none
    std::string remark;
    std::string date;  // "yyyy-MM-ddTHH:mm:ss", server local time
};

struct DemoPlug {
    std::string pid;
    std::string sname;
    std::string intr;
    std::string infourl;
    double mprice = 0;
    std::string image;  // served path of the banner image
};

struct DemoService {
    std::string sid;
    std::string parleid;  // the IM group of the service's consultation room
    std::string mobile;   // the lawyer's phone; empty when none
    std::vector<DemoPlug> plugs;
};

struct DemoUser {
    std::string token;
    std::string userName;
    std::map<std::string, std::vector<DemoContract>> contracts;  // by sid, newest first
};

struct SentMail {
    std::string userName;
    std::string cid;
    std::string email;
};

struct DemoData {
    std::vector<DemoService> services;
    std::vector<DemoUser> users;
    std::vector<SentMail> sentMails;
    long nextCid = 5000;

    // The data set scripts/run and the tests start from: user "li" with token
    // "demo-token"; service "7" (group "g1", 12 contracts, 3 plugs) and service
    // "8" (group "g2", no phone, no contracts, no plugs).
    static DemoData standard();

    DemoService* serviceBySidOrGroup(const std::string& sid, const std::string& parleid);
    DemoUser* userByToken(const std::string& token);
    DemoContract* contract(DemoUser& user, const std::string& cid, std::string* sid = nullptr);
};

// The content served for a demo contract's document.
std::string demoDocumentContent(const DemoContract& contract);

}  // namespace sandbox
