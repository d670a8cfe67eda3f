// The consultation room's service list answered with 10 MB of empty records
// ("{},{},..."), served by the sandbox API server on loopback. The room's
// fetch: the GET bounded as the room makes it, and the records mapped when the
// answer is within the list's bounds. Beside it, a bare program doing the same
// fetch with libcurl: the answer read into memory, nothing else. The transfer
// runs on the HTTP client's own thread, so times are wall-clock; the C++
// heap's peak over the start is counted across threads. The server runs in a
// child process, so that the heap counted is the fetch's alone.
//   goals: the room's fetch takes no longer than the bare fetch (it refuses
//   the answer once its announced length is past the bound, instead of
//   reading, parsing and mapping 3.5 million records), and its heap peak stays
//   under the bound on an answer's bytes plus 1 MB.
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "HeapCounter.h"
#include "common/networking/XYNetworking.h"
#include "consultation-pages/services/ServiceListModel.h"
#include "foundation/Dispatch.h"
#include "net/HttpTypes.h"
#include "sandbox/ApiServer.h"

namespace {

constexpr const char* kPath = "service/pluglist.aspx";
constexpr int kRuns = 5;

std::string tenMegabytesOfEmptyRecords() {
    std::string body = R"({"returnObject":{"plugarray":[)";
    const std::size_t records = 10 * 1024 * 1024 / 3;
    body.reserve(body.size() + records * 3 + 4);
    for (std::size_t i = 0; i < records; ++i) body += i ? ",{}" : "{}";
    return body + "]}}";
}

// What the room does with the answer. 1 when it was refused for its size, 0
// when it was read (the records mapped), -1 for anything else.
int roomFetch(const std::string& apiBase) {
    int outcome = -2;
    std::size_t mapped = 0;
    dravo::XYNetworking::GET(
        kPath, apiBase, net::Parameters{}, dravo::ServiceListModel::kMaxAnswerBytes,
        [&](const fnd::Value& json) {
            mapped = dravo::ServiceListModel::getServiceModel(json["returnObject"]["plugarray"]).size();
            outcome = 0;
        },
        [&](const fnd::Error& error) {
            outcome = error.code == net::URLErrorDataLengthExceedsMaximum ? 1 : -1;
        });
    fnd::RunLoop::main().runUntil([&] { return outcome != -2; }, 120);
    return mapped > dravo::ServiceListModel::kMaxRecords ? -1 : outcome;
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// The bare fetch: the answer's bytes in memory. Its length, or 0 on failure.
std::size_t bareFetch(const std::string& url) {
    CURL* curl = curl_easy_init();
    if (!curl) return 0;
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return code == CURLE_OK ? body.size() : 0;
}

struct Figures {
    double seconds = -1;  // median wall-clock time
    double peakMb = -1;   // the largest heap peak over the start
};

Figures measure(const std::function<bool()>& work) {
    std::vector<double> times;
    Figures f;
    for (int i = 0; i < kRuns; ++i) {
        const long long start = heapcounter::held();
        heapcounter::restartPeak();
        const auto t0 = std::chrono::steady_clock::now();
        if (!work()) return {};
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        f.peakMb = std::max(f.peakMb, heapcounter::mb(heapcounter::restartPeak() - start));
    }
    std::sort(times.begin(), times.end());
    f.seconds = times[times.size() / 2];
    return f;
}

// The sandbox API server answering `body` in a child process until `stop`
// closes; its port, or 0 when it did not start.
struct ServerProcess {
    pid_t pid = -1;
    int port = 0;
    int stop = -1;
};

ServerProcess serveInChild(const std::string& body) {
    int portPipe[2], stopPipe[2];
    if (::pipe(portPipe) != 0 || ::pipe(stopPipe) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(portPipe[0]);
        ::close(stopPipe[1]);
        sandbox::ApiServer server;
        int port = server.start() ? server.port() : 0;
        server.answerAlways(std::string("/cgi/") + kPath, sandbox::Reply::text(body, 200, "application/json"));
        [[maybe_unused]] auto written = ::write(portPipe[1], &port, sizeof port);
        char byte;
        while (::read(stopPipe[0], &byte, 1) > 0) {
        }
        server.stop();
        ::_exit(0);
    }
    ::close(portPipe[1]);
    ::close(stopPipe[0]);
    ServerProcess child{pid, 0, stopPipe[1]};
    if (::read(portPipe[0], &child.port, sizeof child.port) != static_cast<ssize_t>(sizeof child.port)) child.port = 0;
    ::close(portPipe[0]);
    return child;
}

void stopChild(ServerProcess& child) {
    if (child.pid <= 0) return;
    ::close(child.stop);
    ::waitpid(child.pid, nullptr, 0);
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string body = tenMegabytesOfEmptyRecords();
    ServerProcess server = serveInChild(body);
    if (server.port == 0) {
        std::printf("the sandbox API server did not start\n");
        stopChild(server);
        return 1;
    }
    const std::string apiBase = "http://127.0.0.1:" + std::to_string(server.port) + "/cgi";
    const std::string url = apiBase + "/" + kPath;

    const Figures bare = measure([&] { return bareFetch(url) == body.size(); });
    const Figures room = measure([&] { return roomFetch(apiBase) == 1; });
    stopChild(server);
    if (bare.seconds < 0 || room.seconds < 0) {
        std::printf("a side failed (the room must refuse the answer, the bare fetch read it whole)\n");
        return 1;
    }

    std::printf("service list answer of %.1f MB of empty records, median of %d runs\n", heapcounter::mb(body.size()),
                kRuns);
    std::printf("%-36s %12s %14s\n", "", "time ms", "heap peak MB");
    std::printf("%-36s %12.2f %14.2f\n", "bare: libcurl reads it into memory", bare.seconds * 1e3, bare.peakMb);
    std::printf("%-36s %12.2f %14.2f\n", "room: bounded fetch, refused", room.seconds * 1e3, room.peakMb);
    const double ratio = room.seconds / bare.seconds;
    const double peakGoal = heapcounter::mb(dravo::ServiceListModel::kMaxAnswerBytes) + 1;
    const bool met = ratio <= 1 && room.peakMb <= peakGoal;
    std::printf("room / bare: time %.2f (goal <= 1), heap peak %.2f MB (goal <= %.2f) %s\n", ratio, room.peakMb,
                peakGoal, met ? "met" : "MISSED");
    curl_global_cleanup();
    return met ? 0 : 1;
}
