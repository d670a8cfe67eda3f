#pragma once
// The one ordered record of every call the app makes into the outside app
// libraries (share, WeChat, QQ, Alipay, analytics, customer service, JSON
// mapping), so that a test can assert a whole sequence across them.
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace svc {

struct Call {
    std::string library;  // "SocialShareKit", "WeChatApi", ...
    std::string method;
    fnd::Array arguments;
    // "Library.method" for sequence checks.
    std::string name() const { return library + "." + method; }
};

class CallRecord {
public:
    static CallRecord& shared();

    void add(std::string library, std::string method, fnd::Array arguments = {});
    std::vector<Call> calls() const;
    std::vector<Call> callsTo(const std::string& library) const;
    // The calls' names in order ("WeChatApi.registerApp", ...).
    std::vector<std::string> names() const;
    void clear();

private:
    mutable std::mutex m_;
    std::vector<Call> calls_;
};

// A recorded stand-in for an object argument: its class name, or "(null)".
template <class P> fnd::Value objectName(const P& pointer) {
    return pointer ? fnd::Value(pointer->className()) : fnd::Value("(null)");
}

}  // namespace svc
