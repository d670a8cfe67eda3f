/*
 * Serves scripted and demo answers to a test's HTTP requests on the loopback address, on the
 * server library's own threads. The handler logs each request, then looks for an answer in a fixed
 * order: a hold taken by this request, a queued one-time answer, a standing answer, a served file
 * for GET, and finally the demo data; the first found wins. Test-side calls and the handler share
 * the log and routes under m_, while the demo data has its own mutex. stop() releases every hold
 * it knows of before stopping the server, so no request thread stays blocked.
 */
#include "sandbox/ApiServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "foundation/URL.h"
#include "sandbox/DemoApi.h"

namespace sandbox {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    // Compares byte by byte ignoring ASCII case, as header names need.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string decodeFormText(std::string s) {
    // A plus becomes a space before percent-decoding, so an encoded %2B still decodes to a plus.
    std::replace(s.begin(), s.end(), '+', ' ');
    return fnd::URL::percentDecode(s);
}

Fields decodePairs(const std::string& text) {
    Fields out;
    std::size_t i = 0;
    // Splits on '&' and skips empty pieces; a piece without '=' gives an empty value, and an empty
    // text gives no items. Example: "a=1&&b" yields (a, 1) and (b, "").
    while (i <= text.size() && !text.empty()) {
        auto amp = text.find('&', i);
        auto piece = text.substr(i, amp == std::string::npos ? std::string::npos : amp - i);
        if (!piece.empty()) {
            auto eq = piece.find('=');
            out.emplace_back(decodeFormText(piece.substr(0, eq)),
                             eq == std::string::npos ? std::string() : decodeFormText(piece.substr(eq + 1)));
        }
        if (amp == std::string::npos) break;
        i = amp + 1;
    }
    return out;
}

}  // namespace

// ---- RecordedRequest ----

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (sameName(k, name)) return v;
    return std::nullopt;
}

Fields RecordedRequest::queryItems() const { return decodePairs(query); }

Fields RecordedRequest::formItems() const {
    auto type = header("Content-Type").value_or("");
    // The type need only start with the form type, so "application/x-www-form-urlencoded;
    // charset=utf-8" still counts; any other body gives no form items.
    if (type.rfind("application/x-www-form-urlencoded", 0) != 0) return {};
    return decodePairs(body);
}

// The first match wins in that order; multipart parts that carry a file name are never returned.
std::optional<std::string> RecordedRequest::param(std::string_view name) const {
    for (const auto& [k, v] : queryItems())
        if (k == name) return v;
    for (const auto& [k, v] : formItems())
        if (k == name) return v;
    for (const auto& p : parts)
        if (p.name == name && p.fileName.empty()) return p.content;
    return std::nullopt;
}

// ---- Hold ----

void Hold::release() {
    {
        std::lock_guard<std::mutex> lk(m_);
        // released_ stays true, so a request arriving after release passes without waiting.
        released_ = true;
    }
    cv_.notify_all();
}

bool Hold::waitUntilArrived(double timeoutSeconds) const {
    std::unique_lock<std::mutex> lk(m_);
    // The predicate also covers an arrival made before the wait began.
    return cv_.wait_for(lk, std::chrono::duration<double>(timeoutSeconds), [&] { return arrivals_ > 0; });
}

bool Hold::arrived() const {
    std::lock_guard<std::mutex> lk(m_);
    return arrivals_ > 0;
}

void Hold::arriveAndWait() {
    std::unique_lock<std::mutex> lk(m_);
    ++arrivals_;
    // Wakes a waitUntilArrived() caller; waiting on cv_ gives up m_, so release() can take the
    // lock.
    cv_.notify_all();
    cv_.wait(lk, [&] { return released_; });
}

// ---- Reply ----

Reply Reply::json(const fnd::Value& value, int status) {
    Reply r;
    r.status = status;
    r.body = value.toJSON();
    return r;
}

Reply Reply::text(std::string body, int status, std::string contentType) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

// ---- ApiServer ----

struct ApiServer::Impl {
    httplib::Server server;
    std::thread thread;

    static RecordedRequest record(const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        auto q = req.target.find('?');
        // The query is kept raw from the target; decoding happens on demand in queryItems().
        if (q != std::string::npos) r.query = req.target.substr(q + 1);
        r.body = req.body;
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
        for (const auto& [name, file] : req.files) r.parts.push_back({file.name, file.filename, file.content_type, file.content});
        return r;
    }
};

ApiServer::ApiServer() : impl_(std::make_unique<Impl>()), demo_(DemoData::standard()) { files_ = demoFiles(demo_); }

ApiServer::~ApiServer() { stop(); }

bool ApiServer::start(int port) {
    if (isRunning()) return true;
    // A fresh Impl gives each start a new server object and thread.
    impl_ = std::make_unique<Impl>();
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest recorded = Impl::record(req);
        std::shared_ptr<Hold> hold;
        std::optional<Reply> reply;
        std::optional<ServedFile> file;
        {
            std::lock_guard<std::mutex> lk(m_);
            log_.push_back(recorded);
            // Only the first matching hold is taken and it is removed, so a second hold on the
            // same route catches the following request.
            for (auto it = holds_.begin(); it != holds_.end(); ++it) {
                if (matches(it->first, recorded)) {
                    hold = it->second;
                    holds_.erase(it);
                    break;
                }
            }
        }
        // The hold is waited on outside the lock, so other requests are logged and answered while
        // this one is held.
        if (hold) hold->arriveAndWait();
        {
            std::lock_guard<std::mutex> lk(m_);
            for (auto it = once_.begin(); it != once_.end(); ++it) {
                if (matches(it->first, recorded)) {
                    reply = std::move(it->second);
                    once_.erase(it);
                    break;
                }
            }
            if (!reply) {
                // No break: with several standing answers for a route, the last one registered
                // wins.
                for (const auto& [route, r] : always_)
                    if (matches(route, recorded)) reply = r;
            }
            if (!reply) {
                auto f = files_.find(recorded.path);
                // A served file answers only GET; other methods on its path fall through to the
                // demo data.
                if (f != files_.end() && recorded.method == "GET") file = f->second;
            }
        }
        if (!reply && !file) {
            std::lock_guard<std::mutex> lk(demoMutex_);
            // The demo answer is built under demoMutex_ rather than m_, so a test holding the demo
            // lock does not stop requests from being logged.
            reply = demoAnswer(demo_, recorded, origin());
        }
        if (file) {
            // Ranges are cut by the server library (206 with Content-Range).
            if (!file->contentDisposition.empty()) res.set_header("Content-Disposition", file->contentDisposition);
            // The content is shared into the provider, which the server may call after the handler
            // returns.
            auto content = std::make_shared<std::string>(std::move(file->content));
            bool ranged = !req.ranges.empty();
            // A request with a Range header is never held.
            auto fileHold = ranged ? nullptr : file->hold;
            std::size_t holdAfter = file->holdAfter;
            res.set_content_provider(content->size(), file->contentType,
                                     [content, fileHold, holdAfter](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // Each call writes at most 16384 bytes and, with a hold,
                                         // stops short at holdAfter; the call starting at
                                         // holdAfter waits for release. Example: 40000 bytes held
                                         // after 20000 go out as 16384, then 3616, then after
                                         // release 16384 and 3616.
                                         std::size_t end = offset + length;
                                         if (fileHold && offset < holdAfter) end = std::min(end, holdAfter);
                                         if (fileHold && offset == holdAfter) fileHold->arriveAndWait();
                                         end = std::min(end, offset + std::size_t{16384});
                                         return sink.write(content->data() + offset, end - offset);
                                     });
            return;
        }
        if (!reply) reply = Reply::text("not found", 404);
        // A scripted or demo answer goes out exactly as given: the server library
        // would otherwise cut it to a requested byte range.
        const_cast<httplib::Request&>(req).ranges.clear();
        // A reply's own hold waits here, after the reply was chosen, whichever route led to it.
        if (reply->hold) reply->hold->arriveAndWait();
        res.status = reply->status;
        for (const auto& [k, v] : reply->headers) res.set_header(k, v);
        res.set_content(reply->body, reply->contentType);
    };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->server.Put(".*", handler);
    impl_->server.Delete(".*", handler);
    impl_->server.Patch(".*", handler);
    // One request per connection: a test's stop() then never waits for an idle
    // keep-alive connection to time out.
    impl_->server.set_keep_alive_max_count(1);
    impl_->server.set_logger([this](const httplib::Request&, const httplib::Response&) {
        std::lock_guard<std::mutex> lk(m_);
        ++answersWritten_;
    });
    // bind_to_any_port returns the chosen port; a failed fixed bind becomes -1, and either failure
    // makes start() return false.
    int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                          : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) return false;
    port_ = bound;
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // The server only honours stop() once its loop runs, so start() returns when
    // it does; otherwise an early stop() would leave the thread listening forever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!impl_->server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return impl_->server.is_running();
}

void ApiServer::stop() {
    // Without a joinable thread there is nothing to release or stop, so a second stop() returns at
    // once.
    if (!impl_ || !impl_->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lk(m_);
        // Holds are released before the server stops, so no handler stays blocked in
        // arriveAndWait() while the server shuts down.
        for (auto& weak : allHolds_)
            if (auto h = weak.lock()) h->release();
        for (auto& [route, reply] : once_)
            if (reply.hold) reply.hold->release();
        for (auto& [route, reply] : always_)
            if (reply.hold) reply.hold->release();
        for (auto& [path, file] : files_)
            if (file.hold) file.hold->release();
    }
    impl_->server.stop();
    impl_->thread.join();
}

bool ApiServer::isRunning() const { return impl_ && impl_->thread.joinable() && impl_->server.is_running(); }

std::string ApiServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string ApiServer::apiBase() const { return origin() + "/cgi"; }
std::string ApiServer::webBase() const { return origin() + "/"; }

std::string ApiServer::refusedOrigin() {
    // Bind a loopback port without listening: connections to it are refused
    // while the socket stays open, so no other test can take the port meanwhile.
    static int port = [] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return 1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ::close(fd);
            return 1;
        }
        return static_cast<int>(ntohs(addr.sin_port));  // the socket stays open for the whole run
    }();
    return "http://127.0.0.1:" + std::to_string(port);
}

ApiServer::Route ApiServer::parseRoute(const std::string& route) {
    Route r;
    auto q = route.find('?');
    r.path = route.substr(0, q);
    if (q != std::string::npos) r.query = decodePairs(route.substr(q + 1));
    return r;
}

bool ApiServer::matches(const Route& route, const RecordedRequest& request) {
    if (route.path != request.path) return false;
    // The path must be equal exactly, and every route query item must appear among the request's
    // decoded items, with extra request items ignored. Example: "/a?type=cancel" matches
    // "/a?id=3&type=cancel" but not "/a/?type=cancel".
    auto items = request.queryItems();
    for (const auto& want : route.query)
        if (std::find(items.begin(), items.end(), want) == items.end()) return false;
    return true;
}

void ApiServer::answer(const std::string& route, Reply reply) {
    std::lock_guard<std::mutex> lk(m_);
    // The hold is tracked weakly in allHolds_ so stop() can release it even after the reply was
    // used.
    if (reply.hold) allHolds_.push_back(reply.hold);
    once_.emplace_back(parseRoute(route), std::move(reply));
}

void ApiServer::answerAlways(const std::string& route, Reply reply) {
    std::lock_guard<std::mutex> lk(m_);
    if (reply.hold) allHolds_.push_back(reply.hold);
    always_.emplace_back(parseRoute(route), std::move(reply));
}

std::shared_ptr<Hold> ApiServer::holdNext(const std::string& route) {
    auto hold = std::make_shared<Hold>();
    std::lock_guard<std::mutex> lk(m_);
    holds_.emplace_back(parseRoute(route), hold);
    allHolds_.push_back(hold);
    return hold;
}

void ApiServer::serveFile(const std::string& path, ServedFile file) {
    std::lock_guard<std::mutex> lk(m_);
    if (file.hold) allHolds_.push_back(file.hold);
    // A second file for the same path replaces the first.
    files_[path] = std::move(file);
}

std::vector<RecordedRequest> ApiServer::requests() const {
    std::lock_guard<std::mutex> lk(m_);
    // Returns a copy, so a caller can read it while the server keeps logging.
    return log_;
}

std::size_t ApiServer::answersWritten() const {
    std::lock_guard<std::mutex> lk(m_);
    return answersWritten_;
}

std::vector<RecordedRequest> ApiServer::requestsTo(const std::string& path) const {
    std::lock_guard<std::mutex> lk(m_);
    std::vector<RecordedRequest> out;
    for (const auto& r : log_)
        if (r.path == path) out.push_back(r);
    return out;
}

void ApiServer::clearRequests() {
    std::lock_guard<std::mutex> lk(m_);
    log_.clear();
}

}  // namespace sandbox
