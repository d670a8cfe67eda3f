#pragma once
// The loopback stand-in for the app's API server, its web pages and its files.
//
// It answers from a demo data set (DemoData) unless a test scripted the answer
// for a route: any JSON, any text, any status, an answer held until the test
// releases it. Every request is logged (method, path, query, body, headers,
// multipart parts) before it is answered, so a held request is already in the log.
//
// Routes are a path, optionally with query items that must all match:
// "/cgi/service/contractmanage.aspx?type=cancel".
#include <cstddef>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Value.h"
#include "sandbox/DemoData.h"

namespace sandbox {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    struct Part {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string content;
    };

    std::string method;
    std::string path;   // percent-decoded
    std::string query;  // as sent, without "?"
    std::string body;
    Fields headers;
    std::vector<Part> parts;  // multipart form bodies

    std::optional<std::string> header(std::string_view name) const;  // any case
    Fields queryItems() const;  // decoded, in order
    Fields formItems() const;   // a urlencoded body, decoded, in order
    // A query item, else a form item, else a multipart field.
    std::optional<std::string> param(std::string_view name) const;
};

// Holds an answer until the test releases it. The server never waits past stop().
class Hold {
public:
    void release();
    // Blocks (on a condition, not a timer) until a request reached the hold; false
    // when `timeoutSeconds` of real time pass first.
    bool waitUntilArrived(double timeoutSeconds = 10.0) const;
    bool arrived() const;

    // Server side: marks the arrival and waits for release().
    void arriveAndWait();

private:
    mutable std::mutex m_;
    mutable std::condition_variable cv_;
    int arrivals_ = 0;
    bool released_ = false;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    Fields headers;
    std::shared_ptr<Hold> hold;  // the answer waits for its release

    static Reply json(const fnd::Value& value, int status = 200);
    static Reply text(std::string body, int status = 200, std::string contentType = "text/plain; charset=utf-8");
};

// A file served at a path, with byte ranges. With a hold, an answer without a
// Range header stops after `holdAfter` bytes until the hold is released.
struct ServedFile {
    std::string content;
    std::string contentType = "application/octet-stream";
    std::string contentDisposition;  // empty: no header
    std::size_t holdAfter = 0;
    std::shared_ptr<Hold> hold;
};

class ApiServer {
public:
    ApiServer();
    ~ApiServer();
    ApiServer(const ApiServer&) = delete;
    ApiServer& operator=(const ApiServer&) = delete;

    // Listens on the loopback address; port 0 picks a free port. False on failure.
    bool start(int port = 0);
    // Releases every hold, then stops; the port then refuses connections.
    void stop();
    bool isRunning() const;
    int port() const { return port_; }

    std::string origin() const;   // "http://127.0.0.1:<port>"
    std::string apiBase() const;  // origin + "/cgi"
    std::string webBase() const;  // origin + "/"
    // An origin on which nothing listens: connections are refused.
    static std::string refusedOrigin();

    // The next matching request gets `reply` (answers queue up in order).
    void answer(const std::string& route, Reply reply);
    // Every matching request gets `reply` once the queued answers are used up.
    void answerAlways(const std::string& route, Reply reply);
    // The next matching request waits for the hold's release, then is answered as usual.
    std::shared_ptr<Hold> holdNext(const std::string& route);
    void serveFile(const std::string& path, ServedFile file);

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;
    void clearRequests();
    // Answers written out in full, whatever they answered.
    std::size_t answersWritten() const;

    // The demo data; lock it while reading or changing it from a test.
    DemoData& demo() { return demo_; }
    std::mutex& demoMutex() { return demoMutex_; }

    struct Impl;

private:
    struct Route {
        std::string path;
        Fields query;
    };
    static Route parseRoute(const std::string& route);
    static bool matches(const Route& route, const RecordedRequest& request);

    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    mutable std::mutex m_;
    std::vector<RecordedRequest> log_;
    std::size_t answersWritten_ = 0;
    std::vector<std::pair<Route, Reply>> once_;
    std::vector<std::pair<Route, Reply>> always_;
    std::vector<std::pair<Route, std::shared_ptr<Hold>>> holds_;
    std::vector<std::weak_ptr<Hold>> allHolds_;
    std::map<std::string, ServedFile> files_;
    DemoData demo_;
    std::mutex demoMutex_;

    friend struct Impl;
};

}  // namespace sandbox
