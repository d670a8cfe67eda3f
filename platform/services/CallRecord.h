#pragma once
// The one ordered record of every call the app makes into the outside app
// libraries (share, WeChat, QQ, Alipay, analytics, customer service, JSON
// mapping), so that a test can assert a whole sequence across them.
//
// Only a test reads it, so it records only once a test turns it on: the
// running app would otherwise keep every argument (a mapped list answer whole)
// for its whole life. A reset of the shared instances turns it off again.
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

    void setRecording(bool on);
    bool isRecording() const;
    // Nothing happens unless recording is on.
    void add(std::string library, std::string method, fnd::Array arguments = {});
    std::vector<Call> calls() const;
    std::vector<Call> callsTo(const std::string& library) const;
    // The calls' names in order ("WeChatApi.registerApp", ...).
    std::vector<std::string> names() const;
    void clear();

private:
    mutable std::mutex m_;
    bool recording_ = false;
    std::vector<Call> calls_;
};

// A recorded stand-in for an object argument: its class name, or "(null)".
template <class P> fnd::Value objectName(const P& pointer) {
    return pointer ? fnd::Value(pointer->className()) : fnd::Value("(null)");
}

}  // namespace svc
