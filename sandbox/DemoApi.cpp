/*
 * Answers the sandbox server's demo routes from a shared DemoData. demoAnswer picks a handler by
 * exact request path, and the handlers read and change the DemoData they are given, so a contract
 * created through the manage route appears in the next contract list. JSON answers are fnd
 * dictionaries wrapped by Reply::json. A failure sets a result key to 1 with an error message, and
 * a success sets the same key to 0 with an empty message. demoFiles builds from the same data the
 * map of served paths that the answers point to, and origin turns those paths into absolute URLs.
 */
#include "sandbox/DemoApi.h"

#include <algorithm>
#include <ctime>

namespace sandbox {

namespace {

// Contracts per page of the contract list: page i covers indexes (i-1)*10 up to but not including
// i*10.
constexpr std::size_t kPageSize = 10;

// Returns the local time as yyyy-MM-ddTHH:mm:ss with no zone, which is the form the seeded dates
// use; its 19 characters fit the 32-byte buffer.
std::string now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// Escapes the five characters that have meaning in HTML, so names and introductions can go into
// element text and the title; for example a<b & "c" becomes a&lt;b &amp; &quot;c&quot;.
std::string htmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

bool looksLikeEmail(const std::string& s) {
    auto at = s.find('@');
    return at != std::string::npos && at > 0 && s.find('.', at) != std::string::npos && s.back() != '.' &&
           s.find_first_of(" \t\r\n") == std::string::npos;
}

// curl is empty when the contract has no document; otherwise it is origin plus the served path,
// for example origin + "/files/contract-1004.docx".
fnd::Value contractJSON(const DemoContract& c, const std::string& origin) {
    return fnd::Dictionary{{"cid", c.cid},
                           {"cname", c.cname},
                           {"ctype", c.ctype},
                           {"cstatus", c.cstatus},
                           {"curl", c.document.empty() ? std::string() : origin + c.document},
                           {"remark", c.remark},
                           {"date", c.date}};
}

// Both the banner path (sent under the key title) and infourl are made absolute with origin.
fnd::Value plugJSON(const DemoPlug& p, const std::string& origin) {
    return fnd::Dictionary{{"title", origin + p.image}, {"infourl", origin + p.infourl}, {"pid", p.pid},
                           {"sname", p.sname},         {"mprice", p.mprice},            {"intr", p.intr}};
}

// std::stoll reads a leading number, so "7" gives 7 and "7x" also gives 7. A sid with no leading
// digits, or one out of range, throws and is sent as the original string.
fnd::Value serviceInfo(const DemoService& s) {
    // The server sends the sid as a number.
    long long sid = 0;
    try {
        sid = std::stoll(s.sid);
    } catch (...) {
        return fnd::Dictionary{{"mobile", s.mobile}, {"sid", s.sid}};
    }
    return fnd::Dictionary{{"mobile", s.mobile}, {"sid", sid}};
}

// The key name depends on the route: "isError" for the lists and most manage types, "errorCode"
// for manage's send.
Reply failure(const char* key, const std::string& message) {
    return Reply::json(fnd::Dictionary{{key, 1}, {"errormessage", message}});
}

Reply success(const char* key) { return Reply::json(fnd::Dictionary{{key, 0}, {"errormessage", ""}}); }

// Serves both list routes. With contracts false it answers the service's plugs and needs no token;
// with true it answers one page of the signed-in user's contracts for that service. The service is
// found by sid, or by parleid when sid is empty.
std::optional<Reply> list(DemoData& data, const RecordedRequest& r, const std::string& origin, bool contracts) {
    auto* service = data.serviceBySidOrGroup(r.param("sid").value_or(""), r.param("parleid").value_or(""));
    // The service is checked before the token, so an unknown service reports that error even to a
    // signed-out caller.
    if (!service) return failure("isError", "服务不存在");
    fnd::Dictionary object{{"serviceinfo", serviceInfo(*service)}};
    if (!contracts) {
        fnd::Array plugs;
        for (const auto& p : service->plugs) plugs.push_back(plugJSON(p, origin));
        object["plugarray"] = std::move(plugs);
    } else {
        auto* user = data.userByToken(r.param("tok").value_or(""));
        if (!user) return failure("isError", "请重新登录");
        // An i that does not parse falls back to page 1, and a missing i means page 1. Page 0 or a
        // negative page gives an empty array rather than an error.
        long page = 1;
        try {
            page = std::stol(r.param("i").value_or("1"));
        } catch (...) {
            page = 1;
        }
        fnd::Array items;
        if (page >= 1) {
            const auto& all = user->contracts[service->sid];
            // For example, page 2 gives first = 10 and, with the 12 seeded contracts, yields
            // indexes 10 and 11. Page 3 gives first = 20, which is past the end, so the array is
            // empty.
            std::size_t first = static_cast<std::size_t>(page - 1) * kPageSize;
            for (std::size_t k = first; k < all.size() && k < first + kPageSize; ++k) items.push_back(contractJSON(all[k], origin));
        }
        object["contractarray"] = std::move(items);
    }
    return Reply::json(fnd::Dictionary{{"returnObject", std::move(object)}});
}

// Changes contracts for POST requests only. The operation comes from the query's type; every other
// field comes from the form body. Its result key is chosen before any check, so even the sign-in
// failure uses the key the client expects for that type.
std::optional<Reply> manage(DemoData& data, const RecordedRequest& r) {
    std::string type;
    // When type appears more than once in the query, the last one wins.
    for (const auto& [k, v] : r.queryItems())
        if (k == "type") type = v;
    const char* resultKey = type == "send" ? "errorCode" : "isError";
    // A method other than POST gets a plain-text 405, not the JSON failure shape.
    if (r.method != "POST") return Reply::text("POST only", 405);
    auto* user = data.userByToken(r.param("tok").value_or(""));
    if (!user) return failure(resultKey, "请重新登录");
    // Returns the first form field with that name, or an empty string when it is absent, so a
    // missing field and an empty field look the same.
    auto form = [&](const char* name) {
        for (const auto& [k, v] : r.formItems())
            if (k == name) return v;
        return std::string();
    };

    // create needs a known service sid in the form and a ctype of "1" or "3"; any other ctype is
    // refused.
    if (type == "create") {
        auto* service = data.serviceBySidOrGroup(form("sid"), "");
        auto ctype = form("ctype");
        if (!service) return failure(resultKey, "服务不存在");
        if (ctype != "1" && ctype != "3") return failure(resultKey, "请求类型错误");
        DemoContract c;
        // nextCid is raised before use, so with the standard data's 5000 the first created
        // contract is "5001", well clear of the seeded 1001 to 1012.
        c.cid = std::to_string(++data.nextCid);
        // form is called twice here because an empty or missing cname falls back to the default
        // name.
        c.cname = form("cname").empty() ? "未命名合同" : form("cname");
        c.ctype = ctype == "1" ? 1 : 3;
        c.cstatus = 0;
        c.remark = form("remark");
        c.date = now();
        auto& list = user->contracts[service->sid];
        // Inserting at the front keeps each list newest first, so a new request shows on page 1.
        list.insert(list.begin(), std::move(c));
        return success(resultKey);
    }
    std::string sid;
    // Finds the contract by form cid across all of the user's services, and records in sid which
    // service's list holds it; cancel needs that to erase from the right list.
    auto* contract = data.contract(*user, form("cid"), &sid);
    // edit turns the contract into an in-progress modification request (ctype 2) and needs a
    // non-empty remark.
    if (type == "edit") {
        if (!contract) return failure(resultKey, "合同不存在");
        if (form("remark").empty()) return failure(resultKey, "备注不能为空");
        contract->ctype = 2;
        contract->cstatus = 0;
        contract->remark = form("remark");
        contract->date = now();
        return success(resultKey);
    }
    // send only appends the user, cid and address to data.sentMails after the address passes the
    // shape check.
    if (type == "send") {
        if (!contract) return failure(resultKey, "合同不存在");
        if (!looksLikeEmail(form("email"))) return failure(resultKey, "邮箱错误");
        data.sentMails.push_back({user->userName, contract->cid, form("email")});
        return success(resultKey);
    }
    // Only a contract in progress (cstatus 0) can be cancelled; a missing contract gets the same
    // message.
    if (type == "cancel") {
        if (!contract || contract->cstatus != 0) return failure(resultKey, "该合同不能取消");
        if (contract->ctype == 2) {
            // A modification request goes; the contract stays as it was.
            contract->ctype = 0;
            contract->cstatus = 1;
        } else {
            auto& list = user->contracts[sid];
            // The cid is copied first because contract points into list, and remove_if moves
            // elements while it compares; reading contract->cid inside the predicate could see a
            // moved-from value.
            std::string cid = contract->cid;
            list.erase(std::remove_if(list.begin(), list.end(), [&](const DemoContract& c) { return c.cid == cid; }), list.end());
        }
        return success(resultKey);
    }
    // Any other type, including an empty one, is a failure with the result key.
    return failure(resultKey, "未知操作");
}

// Serves the HTML page for one plug, found by sid and pid. An unknown plug gets 404 before the
// token is checked, and a missing or unknown token gets 403.
std::optional<Reply> servicePage(DemoData& data, const RecordedRequest& r) {
    // Only the title is escaped here; body goes in as it is, so callers escape any data they put
    // in it.
    auto page = [](const std::string& title, const std::string& body, int status) {
        return Reply::text("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                               "</title></head><body>" + body + "</body></html>",
                           status, "text/html; charset=utf-8");
    };
    auto* service = data.serviceBySidOrGroup(r.param("sid").value_or(""), "");
    const DemoPlug* plug = nullptr;
    if (service) {
        for (const auto& p : service->plugs)
            if (p.pid == r.param("pid").value_or("")) plug = &p;
    }
    if (!plug) return page("服务不存在", "<p>服务不存在</p>", 404);
    if (!data.userByToken(r.param("tok").value_or(""))) return page("请先登录", "<p>请先登录</p>", 403);
    char price[32];
    // The price has two decimals, so 199 becomes "199.00".
    std::snprintf(price, sizeof price, "%.2f", plug->mprice);
    return page(plug->sname, "<h1>" + htmlEscape(plug->sname) + "</h1><p>" + htmlEscape(plug->intr) + "</p><p>¥" +
                                 price + "</p><form method=\"post\"><button>立即预约</button></form>",
                200);
}

}  // namespace

// Returns nullopt for any path it does not serve, so the caller can answer the request another
// way.
std::optional<Reply> demoAnswer(DemoData& data, const RecordedRequest& r, const std::string& origin) {
    if (r.path == "/cgi/service/pluglist.aspx") return list(data, r, origin, false);
    if (r.path == "/cgi/service/contractlist.aspx") return list(data, r, origin, true);
    if (r.path == "/cgi/service/contractmanage.aspx") return manage(data, r);
    if (r.path == "/web/reserveplug.aspx") return servicePage(data, r);
    // A fixed payment answer: a one-element array with the same two values whatever the request
    // holds.
    if (r.path == "/test/testwxpay.aspx")
        return Reply::json(fnd::Array{fnd::Dictionary{{"prepay_id", "wx201410272009395522657a690389285100"},
                                                      {"nonce_str", "5K8264ILTKCH16CQ2502SI8ZNMTM67VS"}}});
    return std::nullopt;
}

// Maps each served path to its file, built from the data at call time.
std::map<std::string, ServedFile> demoFiles(const DemoData& data) {
    // One pixel in the theme colour stands in for every banner; the app decodes
    // what it downloads, so the file must be a valid PNG.
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
        0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x50, 0x3e, 0xb0, 0xf1, 0x3f, 0x00, 0x05, 0x32, 0x02, 0x94,
        0xb6, 0xec, 0xf7, 0x0e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::map<std::string, ServedFile> files;
    // Every plug's image path gets the same bytes, so two plugs sharing a path simply overwrite
    // each other with identical content.
    for (const auto& s : data.services)
        for (const auto& p : s.plugs)
            files[p.image] = ServedFile{std::string(reinterpret_cast<const char*>(png), sizeof png), "image/png", "", 0, nullptr};
    // Only contracts with a document path get a file. Each is served as a download named
    // contract-<cid>.docx, with content from demoDocumentContent.
    for (const auto& u : data.users)
        for (const auto& [sid, list] : u.contracts)
            for (const auto& c : list)
                if (!c.document.empty())
                    files[c.document] = ServedFile{demoDocumentContent(c),
                                                   "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                                   "attachment; filename=\"contract-" + c.cid + ".docx\"", 0, nullptr};
    return files;
}

}  // namespace sandbox
