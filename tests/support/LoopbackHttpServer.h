#pragma once
// A bare HTTP server on a loopback address, for a test that needs a host of its
// own beside the sandbox: another origin, or an answer the sandbox cannot
// script (an endless body, a redirect). Routes go on `server` before start();
// it stops when it goes.
#include <httplib.h>

#include <string>
#include <thread>

namespace dravo::test {

class LoopbackHttpServer {
public:
    LoopbackHttpServer() = default;
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer() { stop(); }

    // Listens on `host` (127.0.0.2 stands for another machine) at a free port,
    // on a thread of its own. False when it cannot.
    bool start(const std::string& host = "127.0.0.1") {
        // One request per connection, as the sandbox's API server: stop() then
        // never waits for an idle keep-alive connection to time out.
        server.set_keep_alive_max_count(1);
        const int port = server.bind_to_any_port(host);
        if (port <= 0) return false;
        origin_ = "http://" + host + ":" + std::to_string(port);
        thread_ = std::thread([this] { server.listen_after_bind(); });
        return true;
    }
    void stop() {
        server.stop();
        if (thread_.joinable()) thread_.join();
    }
    // "http://<host>:<port>"
    const std::string& origin() const { return origin_; }

    httplib::Server server;

private:
    std::thread thread_;
    std::string origin_;
};

}  // namespace dravo::test
