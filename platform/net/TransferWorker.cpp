/*
 * Runs every HTTP transfer on one background thread that drives a curl multi handle. Other threads
 * post start and stop commands into a mutex-guarded queue and wake the poll. The thread turns each
 * start into a Transfer whose curl callbacks collect headers, decide at the first body byte
 * whether the answer is accepted, and write the body to memory or to a partial file. A finished
 * transfer becomes a TransferResult for finishTask, which posts deliverResult to the main queue,
 * where downloads are moved to their destination and the caller's blocks run. A busy count, a
 * generation counter and pending main-queue posts let runUntil and waitForIdle tell when all work
 * has been delivered.
 */
#include "net/TransferWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <random>
#include <thread>

#include "foundation/Dispatch.h"
#include "foundation/Paths.h"

namespace net {

namespace {

// How long an idle transfer thread waits in one poll: what gives it work wakes it first.
constexpr int kIdleWaitMs = 24 * 60 * 60 * 1000;

// Also strips CR and LF, because curl hands over header lines together with their line ending.
std::string trimHeaderText(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

fnd::Error urlError(long code, const std::string& description) {
    return fnd::Error(URLErrorDomain, code, description);
}

fnd::Error cannotWrite() { return urlError(URLErrorCannotWriteToFile, "The file could not be written."); }

fnd::Error tooLarge() {
    return urlError(URLErrorDataLengthExceedsMaximum, "The resource exceeds the maximum size.");
}

// Maps curl's result codes onto the URL error codes; any code not listed becomes URLErrorUnknown
// with curl's own message.
fnd::Error errorForCurl(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return urlError(URLErrorTimedOut, "The request timed out.");
    case CURLE_COULDNT_CONNECT: return urlError(URLErrorCannotConnectToHost, "Could not connect to the server.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return urlError(URLErrorCannotFindHost, "A server with the specified hostname could not be found.");
    case CURLE_UNSUPPORTED_PROTOCOL: return urlError(URLErrorUnsupportedURL, "unsupported URL");
    case CURLE_URL_MALFORMAT: return urlError(URLErrorBadURL, "bad URL");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return urlError(URLErrorNetworkConnectionLost, "The network connection was lost.");
    case CURLE_TOO_MANY_REDIRECTS: return urlError(-1007, "too many HTTP redirects");
    case CURLE_WRITE_ERROR: return cannotWrite();
    case CURLE_FILESIZE_EXCEEDED: return tooLarge();
    default: return urlError(URLErrorUnknown, curl_easy_strerror(code));
    }
}

// Prefers the app's tmp folder when a home folder is known and the folder can be created. Any
// exception or failure falls back to the system temp directory, which is empty text if that also
// fails.
std::string temporaryFolder() {
    std::string dir;
    try {
        if (!fnd::paths::home().empty()) dir = fnd::paths::tmp();
    } catch (...) {
        dir.clear();
    }
    std::error_code ec;
    if (dir.empty() || !fnd::files::createDirectory(dir, true)) {
        dir = std::filesystem::temp_directory_path(ec).string();
    }
    return dir;
}

// A random part plus a process-wide counter keeps names distinct across threads and across runs
// that share the folder; the counter alone would repeat after a restart.
std::string newPartialPath() {
    static std::atomic<unsigned long> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return temporaryFolder() + "/dravo-download-" + std::to_string(rng() % 1000000000ULL) + "-" +
           std::to_string(++counter) + ".part";
}

// One running curl transfer. Lives on the worker thread only.
struct Transfer {
    // Shared with the caller's task; every other field here is touched only by the worker thread.
    std::shared_ptr<TaskCore> core;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    std::string postBody;
    // curl writes its failure message here, so the buffer has to live as long as the easy handle;
    // the Transfer owns both.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // The header block being received (redirects and 1xx start new ones).
    long status = 0;
    HeaderFields headerFields;
    // Set once decide has run for the final answer; later body callbacks skip it.
    bool decided = false;
    bool writesToFile = false;
    // An error found by a callback. It takes precedence over curl's own result code in complete.
    std::optional<fnd::Error> presetError;
    std::string body;  // data tasks, and error bodies of downloads
    long long bodyBytes = 0;  // of the final response, as they arrive

    FILE* file = nullptr;
    long long offset = 0;  // bytes already in the partial file when this request started
    // The last upload byte count reported, so onProgress posts only when it changes; -1 makes the
    // first call always count.
    long long lastSent = -1;

    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
    std::deque<std::string> trace;  // curl's last words on this transfer, when tracing is on

    // Everything the transfer holds is released here, so erasing the Transfer from running ends it
    // completely.
    ~Transfer() {
        if (file) std::fclose(file);
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        if (mime) curl_mime_free(mime);
    }

    HTTPResponse currentResponse() const {
        HTTPResponse r;
        char* url = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) r.URL = url;
        r.statusCode = status;
        r.headerFields = headerFields;
        // A Content-Length that stoll cannot parse leaves the length at -1 (unknown).
        if (auto len = r.valueForHTTPHeaderField("Content-Length")) {
            try {
                r.expectedContentLength = std::stoll(*len);
            } catch (...) {
                r.expectedContentLength = -1;
            }
        }
        return r;
    }
};

}  // namespace

// A task dropped without delivery removes its leftover partial file. deliverResult clears
// partialPath after the move, so a delivered download's file survives.
TaskCore::~TaskCore() {
    if (!partialPath.empty()) {
        std::error_code ec;
        std::filesystem::remove(partialPath, ec);
    }
}

struct TransferWorker::Impl {
    // Commands from other threads.
    struct Command {
        std::shared_ptr<TaskCore> core;
        // start false means stop; discard matters only for a stop.
        bool start = true;
        bool discard = false;
    };

    std::mutex m;
    std::condition_variable cv;
    std::deque<Command> commands;
    bool stopping = false;
    // enqueue adds one unit per command and the run loop removes one per processed command; begin
    // adds a unit for a transfer that starts, and its completion or end removes it.
    long busy = 0;                 // queued commands + running transfers
    std::uint64_t generation = 0;  // bumps on every post and on every change of `busy`
    // Closures posted to the main queue that have not finished running; the worker counts as idle
    // only when this and busy are both zero.
    long pendingPosts = 0;

    CURLM* multi = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    std::thread thread;

    std::atomic<bool> tracing{false};
    std::vector<std::shared_ptr<std::promise<std::string>>> reports;  // describe() calls awaiting the worker

    // Every change notifies cv, so runUntil's virtual-time path checks again; an idle worker also
    // wakes the main run loop.
    void changeBusy(long delta) {
        bool idle;
        {
            std::lock_guard<std::mutex> lk(m);
            busy += delta;
            ++generation;
            idle = busy == 0 && pendingPosts == 0;
        }
        cv.notify_all();
        // A main thread waiting on the run loop sleeps until told. Results still
        // queued for it wake it as they run, so only an idle worker has to.
        if (idle) fnd::RunLoop::main().wakeUp();
    }

    void enqueue(Command c) {
        {
            std::lock_guard<std::mutex> lk(m);
            commands.push_back(std::move(c));
            ++busy;
            ++generation;
        }
        cv.notify_all();
        // Wakes curl_multi_poll, so the command runs without waiting out the poll timeout.
        curl_multi_wakeup(multi);
    }

    void run() {
        for (;;) {
            std::deque<Command> todo;
            std::vector<std::shared_ptr<std::promise<std::string>>> asked;
            {
                std::lock_guard<std::mutex> lk(m);
                // Stopping is checked only between iterations; transfers still in running are
                // cleaned up by the destructor after the join.
                if (stopping) return;
                // The queues are swapped out under the lock, so begin, end and the callbacks run
                // without holding m, which changeBusy takes itself.
                todo.swap(commands);
                asked.swap(reports);
            }
            for (auto& c : todo) {
                if (c.start)
                    begin(c.core);
                else
                    end(c.core, c.discard);
                // One unit per processed command; begin adds a separate unit only when a transfer
                // actually starts.
                changeBusy(-1);
            }
            int stillRunning = 0;
            // Drives all transfers. The header, body and progress callbacks run inside this call,
            // on this thread.
            curl_multi_perform(multi, &stillRunning);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                CURL* easy = msg->easy_handle;
                CURLcode code = msg->data.result;
                auto it = running.find(easy);
                if (it == running.end()) continue;
                // The handle leaves the multi before t.reset() cleans it up, as curl requires, and
                // the Transfer is out of running before complete builds its result.
                std::unique_ptr<Transfer> t = std::move(it->second);
                running.erase(it);
                curl_multi_remove_handle(multi, easy);
                complete(*t, code);
                t.reset();
                changeBusy(-1);
            }
            if (!asked.empty()) {
                // One report answers every describe() caller who asked since the last iteration.
                const std::string report = describeRunning();
                for (auto& a : asked) a->set_value(report);
            }
            // With nothing running only a command, a report asked for or the
            // stop can bring work, and each of them wakes the poll: an idle
            // thread sleeps until then. While transfers run, curl's own timers
            // shorten the wait as they need.
            curl_multi_poll(multi, nullptr, 0, running.empty() ? kIdleWaitMs : 1000, nullptr);
        }
    }

    // Runs only on the worker thread, because it reads running and the curl handles.
    std::string describeRunning() const {
        if (running.empty()) return "no transfer is running";
        std::ostringstream out;
        // Not a structured binding: clang 14 refuses to capture one in a lambda.
        for (const auto& entry : running) {
            CURL* const easy = entry.first;
            const auto& t = entry.second;
            // curl reports these times in microseconds; they are divided down to seconds.
            auto seconds = [easy](CURLINFO info) {
                curl_off_t us = 0;
                curl_easy_getinfo(easy, info, &us);
                return static_cast<double>(us) / 1e6;
            };
            curl_off_t sent = 0, received = 0;
            long localPort = 0, remotePort = 0, connects = 0, status = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
            curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
            curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &localPort);
            curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &remotePort);
            curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            const auto age = std::chrono::duration<double>(std::chrono::steady_clock::now() - t->began).count();
            out << "\n- task " << t->core->identifier << " ("
                << (t->core->kind == TaskKind::Download ? "download" : t->core->multipart ? "upload" : "request")
                << "), running " << age << " s: " << connects << " new connection(s), local port " << localPort
                << " to port " << remotePort << ", connected at " << seconds(CURLINFO_CONNECT_TIME_T)
                << " s, request sent from " << seconds(CURLINFO_PRETRANSFER_TIME_T) << " s, " << sent
                << " bytes sent, first answer byte at " << seconds(CURLINFO_STARTTRANSFER_TIME_T) << " s, status "
                << status << ", " << received << " bytes received";
            for (const auto& line : t->trace) out << "\n    curl: " << line;
        }
        return out.str();
    }

    static int onTrace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
        if (type != CURLINFO_TEXT) return 0;  // never headers or bodies
        auto& t = *static_cast<Transfer*>(user);
        std::string line(data, size);
        // Keeps each line only up to the first '?' or line break.
        line = line.substr(0, line.find_first_of("?\r\n"));  // a query may carry a token
        t.trace.push_back(std::move(line));
        // Keeps only the 40 most recent lines.
        if (t.trace.size() > 40) t.trace.pop_front();
        return 0;
    }

    Transfer* find(const std::shared_ptr<TaskCore>& core) {
        for (auto& [easy, t] : running)
            if (t->core == core) return t.get();
        return nullptr;
    }

    // Ignores tasks already finished and tasks already running, so a repeated start does nothing.
    void begin(const std::shared_ptr<TaskCore>& core) {
        {
            std::lock_guard<std::mutex> lk(core->m);
            if (core->finished) return;
        }
        if (find(core)) return;
        auto t = std::make_unique<Transfer>();
        t->core = core;
        t->easy = curl_easy_init();
        if (!t->easy) {
            // Failures here go straight to finishTask; busy was never raised for a transfer.
            finishTask(core, {std::nullopt, {}, urlError(URLErrorUnknown, "The transfer could not start.")});
            return;
        }
        // A download opens or creates its partial file before configure, because configure reads
        // t.offset to choose the Range header and the size limit.
        if (core->kind == TaskKind::Download && !openPartialFile(*t)) {
            finishTask(core, {std::nullopt, {}, urlError(URLErrorCannotCreateFile, "The file could not be created.")});
            return;
        }
        configure(*t);
        CURL* easy = t->easy;
        running.emplace(easy, std::move(t));
        // busy is raised before the handle joins the multi, so the count cannot reach zero between
        // the command and the transfer.
        changeBusy(+1);
        curl_multi_add_handle(multi, easy);
    }

    // Stops a running transfer; keeps (or discards) what a download received.
    void end(const std::shared_ptr<TaskCore>& core, bool discard) {
        // Erasing the Transfer closes its file and cleans up its easy handle after the handle has
        // left the multi; no result is delivered from here.
        for (auto it = running.begin(); it != running.end(); ++it) {
            if (it->second->core != core) continue;
            curl_multi_remove_handle(multi, it->first);
            running.erase(it);  // closes the partial file
            changeBusy(-1);
            break;
        }
        // Without discard, the partial file and partialPath stay, so a later start resumes from
        // the file's size.
        if (discard && !core->partialPath.empty()) {
            std::error_code ec;
            std::filesystem::remove(core->partialPath, ec);
            core->partialPath.clear();
        }
    }

    static bool openPartialFile(Transfer& t) {
        auto& core = *t.core;
        if (core.partialPath.empty()) core.partialPath = newPartialPath();
        std::error_code ec;
        // A missing file or a failed size query counts as zero bytes, so the file is opened fresh
        // with "wb".
        auto size = std::filesystem::exists(core.partialPath, ec) ? std::filesystem::file_size(core.partialPath, ec) : 0;
        if (ec) size = 0;
        t.offset = static_cast<long long>(size);
        // Append mode when bytes exist, so the resumed body follows them. 4096 bytes on disk set
        // offset 4096 and a Range header of bytes=4096-.
        t.file = fnd::files::openForWriting(core.partialPath, t.offset > 0 ? "ab" : "wb");
        return t.file != nullptr;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        size_t n = size * count;
        std::string line(data, n);
        // A status line starts a new header block (a redirect or a 1xx), so the fields collected
        // so far are discarded. The status is the number after the first space: "HTTP/1.1 206
        // Partial" gives 206, and a line with no space gives 0.
        if (line.rfind("HTTP/", 0) == 0) {
            t.headerFields.clear();
            auto sp = line.find(' ');
            t.status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
            return n;
        }
        auto colon = line.find(':');
        // Lines without ':', such as the blank closing line, are ignored; repeated names are kept
        // in order.
        if (colon != std::string::npos) t.headerFields.emplace_back(trimHeaderText(line.substr(0, colon)), trimHeaderText(line.substr(colon + 1)));
        return n;
    }

    // Called once the final response's body starts (or the transfer ends without one).
    static void decide(Transfer& t) {
        // Runs at most once: from the first body byte, or from complete for a successful transfer
        // that had no body.
        if (t.decided) return;
        t.decided = true;
        auto response = t.currentResponse();
        auto& core = *t.core;
        bool ok = t.status >= 200 && t.status < 300;
        long long total = -1;
        if (core.kind == TaskKind::Download && ok) {
            // A 206 to a resumed download must begin exactly at the file's current size.
            if (t.status == 206 && t.offset > 0) {
                auto range = response.valueForHTTPHeaderField("Content-Range").value_or("");
                // "bytes <first>-<last>/<length>": the answer must continue where the file ends.
                long long first = -1;
                auto sp = range.find(' ');
                // "bytes 4096-9999/10000" parses 4096 after the first space and matches offset
                // 4096; a missing or different start fails the download.
                if (sp != std::string::npos) first = std::strtoll(range.c_str() + sp + 1, nullptr, 10);
                if (first != t.offset) {
                    t.presetError = urlError(URLErrorBadServerResponse, "The server answered another range.");
                    ok = false;
                }
            } else if (t.offset > 0) {
                // The server sent the whole entity again: start over.
                if (t.file) std::fclose(t.file);
                // Reopening with "wb" truncates the old bytes, so the full body is written from
                // the start.
                t.file = fnd::files::openForWriting(core.partialPath, "wb");
                t.offset = 0;
                if (!t.file) t.presetError = cannotWrite();
            }
            // Bodies of non-2xx answers, and of a download whose file could not be reopened, go to
            // memory instead, where an error body can be reported.
            t.writesToFile = ok && t.file;
            // The total includes the bytes already on disk: offset 4096 plus a Content-Length of
            // 5904 gives 10000.
            if (response.expectedContentLength >= 0) total = t.offset + response.expectedContentLength;
            // The entity tag is kept for an If-Range on a later resume.
            if (auto tag = response.valueForHTTPHeaderField("ETag")) core.entityTag = *tag;
        } else if (response.expectedContentLength >= 0) {
            total = response.expectedContentLength;
        }
        // Checked against the whole expected total, so a resume whose old bytes plus announced
        // length exceed maxBodyBytes fails before anything is written.
        if (core.request.maxBodyBytes > 0 && total > core.request.maxBodyBytes) t.presetError = tooLarge();
        std::lock_guard<std::mutex> lk(core.m);
        core.response = response;
        // Progress of a file download starts at the resumed offset; bodies kept in memory start at
        // zero.
        core.received = t.writesToFile ? t.offset : 0;
        core.expected = total;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto& t = *static_cast<Transfer*>(user);
        size_t n = size * count;
        decide(t);
        // CURL_WRITEFUNC_ERROR makes curl abort with a write error, but complete reports
        // presetError ahead of it.
        if (t.presetError) return CURL_WRITEFUNC_ERROR;
        // A body past the limit stops here, before it is kept, whatever length
        // its headers announced (or did not).
        t.bodyBytes += static_cast<long long>(n);
        const long long limit = t.core->request.maxBodyBytes;
        // Bytes are counted as they arrive, so a body with no Content-Length or a wrong one is
        // still bounded. With limit 1000, offset 0 and chunks of 600 and 500, the second chunk
        // fails.
        if (limit > 0 && t.offset + t.bodyBytes > limit) {
            t.presetError = tooLarge();
            return CURL_WRITEFUNC_ERROR;
        }
        if (t.writesToFile) {
            if (std::fwrite(data, 1, n, t.file) != n) {
                t.presetError = cannotWrite();
                return CURL_WRITEFUNC_ERROR;
            }
        } else {
            t.body.append(data, n);
        }
        // A download whose body goes to memory (an error body) reports no download progress.
        if (t.core->kind == TaskKind::Download && !t.writesToFile) return n;
        bool post = false;
        {
            std::lock_guard<std::mutex> lk(t.core->m);
            t.core->received += static_cast<long long>(n);
            // Only one progress closure is queued at a time. The flag is reset on the main thread,
            // which reads the latest counts, so bursts of chunks coalesce.
            if (t.core->downloadProgress && !t.core->downloadProgressQueued) {
                t.core->downloadProgressQueued = true;
                post = true;
            }
        }
        if (post) queueProgress(t.core, false);
        return n;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
        auto& t = *static_cast<Transfer*>(user);
        // curl calls this often; only a change in bytes sent leads to an update.
        if (ulnow == t.lastSent) return 0;
        t.lastSent = ulnow;
        bool post = false;
        {
            std::lock_guard<std::mutex> lk(t.core->m);
            t.core->sent = ulnow;
            // Keeps the previous expected size when curl reports zero.
            t.core->expectedSend = ultotal > 0 ? ultotal : t.core->expectedSend;
            if (t.core->uploadProgress && !t.core->uploadProgressQueued) {
                t.core->uploadProgressQueued = true;
                post = true;
            }
        }
        if (post) queueProgress(t.core, true);
        return 0;
    }

    static void queueProgress(const std::shared_ptr<TaskCore>& core, bool upload) {
        // Goes through postToMain, so the closure counts as pending work for runUntil.
        TransferWorker::shared().postToMain([core, upload] {
            Progress p;
            HttpClient::ProgressBlock block;
            {
                std::lock_guard<std::mutex> lk(core->m);
                (upload ? core->uploadProgressQueued : core->downloadProgressQueued) = false;
                // Nothing is reported after delivery; deliverResult also clears the progress
                // blocks.
                if (core->delivered) return;
                p.completedUnitCount = upload ? core->sent : core->received;
                p.totalUnitCount = upload ? core->expectedSend : core->expected;
                block = upload ? core->uploadProgress : core->downloadProgress;
            }
            if (block) block(p);
        });
    }

    void configure(Transfer& t) {
        auto& core = *t.core;
        const auto& req = core.request;
        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_URL, req.URL.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        // NOSIGNAL keeps curl from using signals for timeouts, which matters because it runs on a
        // thread other than main.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        // Only http and https are allowed, both for the first URL and for any redirect target.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, req.followsRedirects ? 1L : 0L);
        // At most 10 redirects; one more gives CURLE_TOO_MANY_REDIRECTS, which errorForCurl maps.
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        // curl refuses an announced length past the limit before any body comes
        // (a resumed download is checked against what it already has, in decide).
        if (req.maxBodyBytes > 0 && t.offset == 0)
            curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.maxBodyBytes));
        // Loopback hosts never go through a proxy.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        // Progress callbacks are off by default in curl and must be enabled for onProgress to run.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        // Read once per transfer, so a change of tracing affects only transfers begun later.
        if (tracing) {
            curl_easy_setopt(e, CURLOPT_DEBUGFUNCTION, &Impl::onTrace);
            curl_easy_setopt(e, CURLOPT_DEBUGDATA, &t);
            curl_easy_setopt(e, CURLOPT_VERBOSE, 1L);
        }

        if (req.timeoutInterval > 0) {
            // Seconds are rounded up to whole milliseconds: 2.5 s gives 2500 ms.
            auto ms = static_cast<long>(std::ceil(req.timeoutInterval * 1000.0));
            if (core.kind == TaskKind::Download) {
                // A download may take long; it times out when it stalls.
                curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms);
                curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
                // A stall means under 1 byte per second for the interval, rounded up to whole
                // seconds with a minimum of 1, so 0.3 s gives 1 s.
                curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(req.timeoutInterval))));
            } else {
                // Other tasks get a hard limit on the whole transfer.
                curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms);
            }
        }

        for (const auto& [name, value] : req.headers) {
            // On a resume the caller's Range is dropped, because the worker sends its own.
            if (core.kind == TaskKind::Download && sameField(name, "range") && t.offset > 0) continue;
            t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
        }
        if (core.kind == TaskKind::Download && t.offset > 0) {
            t.headers = curl_slist_append(t.headers, ("Range: bytes=" + std::to_string(t.offset) + "-").c_str());
            // A strong tag in If-Range asks for the remainder only if the entity is unchanged;
            // otherwise the server sends the whole body, which the start-over branch in decide
            // handles. Weak tags (W/) are not sent.
            if (!core.entityTag.empty() && core.entityTag.rfind("W/", 0) != 0)
                t.headers = curl_slist_append(t.headers, ("If-Range: " + core.entityTag).c_str());
        }

        // The method is upper-cased, and an empty one becomes GET.
        std::string method = req.method.empty() ? "GET" : req.method;
        for (auto& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Multipart comes before the method: curl's MIME post is used whatever method the request
        // names.
        if (core.multipart) {
            t.mime = curl_mime_init(e);
            for (const auto& [name, value] : core.formFields) {
                auto* part = curl_mime_addpart(t.mime);
                curl_mime_name(part, name.c_str());
                curl_mime_data(part, value.data(), value.size());
            }
            for (const auto& f : core.files) {
                auto* part = curl_mime_addpart(t.mime);
                curl_mime_name(part, f.name.c_str());
                curl_mime_filename(part, f.fileName.c_str());
                if (!f.mimeType.empty()) curl_mime_type(part, f.mimeType.c_str());
                curl_mime_data(part, reinterpret_cast<const char*>(f.data.data()), f.data.size());
            }
            curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime);
            // An empty Expect header stops curl from sending Expect: 100-continue and waiting for
            // the server's go-ahead.
            t.headers = curl_slist_append(t.headers, "Expect:");
        } else if (method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            // The body is copied into the Transfer because curl's POSTFIELDS does not copy it;
            // postBody has to live until the transfer ends.
            t.postBody = req.body.toString();
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.postBody.c_str());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.postBody.size()));
            // Methods other than POST go out as a POST with the method name replaced, keeping the
            // body.
            if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
            t.headers = curl_slist_append(t.headers, "Expect:");
        }
        if (t.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    }

    void complete(Transfer& t, CURLcode code) {
        // A successful transfer with no body still needs decide to record the response.
        if (code == CURLE_OK) decide(t);
        if (t.file) {
            // What stdio still buffered is written here: a failure is the download's.
            const bool closed = std::fclose(t.file) == 0;
            t.file = nullptr;
            if (!closed && t.writesToFile && !t.presetError)
                t.presetError = cannotWrite();
        }
        TransferResult result;
        // A response is reported only if decide ran; a connection failure gives none.
        if (t.decided) result.response = t.currentResponse();
        // Priority: a callback's own error, then curl's, then a non-2xx status; only a 2xx data
        // task carries a body. A 404 on a data task gets ResponseErrorDomain with the status and
        // the body in userInfo.
        if (t.presetError) {
            result.error = t.presetError;
        } else if (code != CURLE_OK) {
            result.error = errorForCurl(code);
        } else if (t.status < 200 || t.status >= 300) {
            fnd::Dictionary info{{fnd::LocalizedDescriptionKey, fnd::Value("Request failed: status " + std::to_string(t.status))},
                                 {StatusCodeKey, fnd::Value(t.status)},
                                 {ResponseDataKey, fnd::Value(fnd::Data::fromString(t.body))}};
            result.error = fnd::Error(ResponseErrorDomain, ResponseErrorUnacceptableStatus, std::move(info));
        } else if (t.core->kind == TaskKind::Data) {
            result.body = fnd::Data::fromString(t.body);
        }
        // A download that fails loses its partial file; only a stop without discard keeps one for
        // resuming.
        if (result.error && !t.core->partialPath.empty()) {
            // Nothing resumes a failed download: its partial file goes.
            std::error_code ec;
            std::filesystem::remove(t.core->partialPath, ec);
            t.core->partialPath.clear();
        }
        finishTask(t.core, std::move(result));
    }
};

TransferWorker& TransferWorker::shared() {
    static TransferWorker worker;
    return worker;
}

TransferWorker::TransferWorker() : impl_(std::make_unique<Impl>()) {
    // The main queue must outlive the worker, which posts to it until it stops.
    (void)fnd::dispatch::mainQueue();
    // Global init comes before the multi handle, and the thread starts last, once multi exists for
    // run() to use.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
    impl_->thread = std::thread([this] { impl_->run(); });
}

// Stops the thread first, then removes the remaining handles from the multi before their Transfers
// are destroyed and the multi is cleaned up.
TransferWorker::~TransferWorker() {
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        impl_->stopping = true;
    }
    curl_multi_wakeup(impl_->multi);
    if (impl_->thread.joinable()) impl_->thread.join();
    for (auto& [easy, t] : impl_->running) curl_multi_remove_handle(impl_->multi, easy);
    impl_->running.clear();
    curl_multi_cleanup(impl_->multi);
}

void TransferWorker::start(std::shared_ptr<TaskCore> core) { impl_->enqueue({std::move(core), true, false}); }

void TransferWorker::stop(std::shared_ptr<TaskCore> core, bool discard) {
    impl_->enqueue({std::move(core), false, discard});
}

// pendingPosts rises before the closure is queued and falls after it runs, so runUntil never sees
// idle while a result is still on its way.
void TransferWorker::postToMain(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        ++impl_->pendingPosts;
    }
    fnd::dispatch::mainQueue().async([this, task = std::move(task)] {
        task();
        std::lock_guard<std::mutex> lk(impl_->m);
        --impl_->pendingPosts;
    });
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        // Bumping generation wakes a virtual-time runUntil, so it pumps the new closure.
        ++impl_->generation;
    }
    impl_->cv.notify_all();
}

long TransferWorker::busy() {
    std::lock_guard<std::mutex> lk(impl_->m);
    return impl_->busy;
}

// Blocks the caller for up to 5 s while the worker thread builds the report on its next loop
// iteration.
std::string TransferWorker::describe() {
    auto report = std::make_shared<std::promise<std::string>>();
    auto answer = report->get_future();
    {
        std::lock_guard<std::mutex> lk(impl_->m);
        impl_->reports.push_back(report);
    }
    curl_multi_wakeup(impl_->multi);
    // The worker stops only with the process's shared instance, when no one can ask any more.
    if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return "the transfer thread did not answer within 5 s: it is blocked";
    return answer.get();
}

void TransferWorker::setTracing(bool on) { impl_->tracing = on; }

bool TransferWorker::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(timeoutSeconds));
    // Two ways of waiting: a real run loop that sleeps until woken, or, under virtual time,
    // pumping queued work and waiting on cv for generation to change.
    if (!fnd::VirtualTime::enabled()) {
        // The main thread sleeps until a task comes (a result, progress, anything
        // queued on the main queue) or the worker goes idle and wakes it.
        return fnd::RunLoop::main().runUntilWoken(
            [&] {
                // With a predicate, only the predicate decides; without one, waiting ends at idle,
                // when busy and pendingPosts are both zero.
                if (predicate) return predicate();
                std::lock_guard<std::mutex> lk(impl_->m);
                return impl_->busy == 0 && impl_->pendingPosts == 0;
            },
            timeoutSeconds);
    }
    for (;;) {
        std::uint64_t seen;
        {
            std::lock_guard<std::mutex> lk(impl_->m);
            // Generation is read before pumping, so any post or busy change during the pump forces
            // another round.
            seen = impl_->generation;
        }
        fnd::VirtualTime::runUntilIdle();
        if (predicate && predicate()) return true;
        std::unique_lock<std::mutex> lk(impl_->m);
        if (impl_->generation != seen) continue;  // something arrived while pumping
        // busy at zero after a quiet pump: waitForIdle succeeds, while a predicate that still
        // fails makes this return false.
        if (impl_->busy == 0) return !predicate;   // nothing runs and everything was delivered
        // The deadline applies only to this wait; the pumping itself is not bounded by it.
        if (!impl_->cv.wait_until(lk, deadline, [&] { return impl_->generation != seen; })) return false;
    }
}

bool TransferWorker::waitForIdle(double timeoutSeconds) { return runUntil(nullptr, timeoutSeconds); }

// A task finishes once; any later result for it is ignored.
void finishTask(const std::shared_ptr<TaskCore>& core, TransferResult result) {
    {
        std::lock_guard<std::mutex> lk(core->m);
        if (core->finished) return;
        core->finished = true;
    }
    TransferWorker::shared().postToMain(
        [core, result = std::move(result)]() mutable { deliverResult(core, std::move(result)); });
}

void deliverResult(const std::shared_ptr<TaskCore>& core, TransferResult result) {
    {
        std::lock_guard<std::mutex> lk(core->m);
        // A task that was already delivered is skipped, so only the first delivery goes through.
        if (core->delivered) return;
    }
    std::optional<std::string> filePath;
    if (core->kind == TaskKind::Download && !result.error && result.response) {
        // The destination block sees the final response and picks the path; an empty path fails
        // the download.
        std::string destination = core->destination ? core->destination(*result.response) : std::string();
        std::error_code ec;
        if (destination.empty()) {
            result.error = urlError(URLErrorCannotMoveFile, "The download has no destination.");
        } else {
            // A file already there is replaced: the caller asked for this download's content.
            std::filesystem::rename(core->partialPath, destination, ec);
            if (ec) {
                ec.clear();
                std::filesystem::copy_file(core->partialPath, destination,
                                           std::filesystem::copy_options::overwrite_existing, ec);
                if (!ec) std::filesystem::remove(core->partialPath, ec);
                ec.clear();
                // The move succeeds only if the destination exists and the partial file is gone;
                // otherwise it fails and partialPath stays set, so TaskCore's destructor removes
                // the file.
                if (!std::filesystem::exists(destination, ec) || std::filesystem::exists(core->partialPath, ec))
                    result.error = urlError(URLErrorCannotMoveFile, "The downloaded file could not be moved.");
            }
            if (!result.error) {
                core->partialPath.clear();
                filePath = destination;
            }
        }
    }
    HttpClient::Success success;
    HttpClient::Failure failure;
    HttpClient::DownloadCompletion completion;
    {
        std::lock_guard<std::mutex> lk(core->m);
        core->delivered = true;
        core->finished = true;
        core->state = Task::State::Completed;
        if (result.response) core->response = result.response;
        core->error = result.error;
        // The blocks are moved out under the lock and called after it is released, so each runs at
        // most once and can use the task freely.
        success = std::move(core->success);
        failure = std::move(core->failure);
        completion = std::move(core->completion);
        // Dropping the progress and destination blocks releases whatever they capture once the
        // task is done.
        core->uploadProgress = nullptr;
        core->downloadProgress = nullptr;
        core->destination = nullptr;
    }
    // A download always gets its completion; data tasks get either failure or success.
    if (core->kind == TaskKind::Download) {
        if (completion) completion(result.response, filePath, result.error);
    } else if (result.error) {
        if (failure) failure(result.response, *result.error);
    } else if (success) {
        success(*result.response, result.body);
    }
}

}  // namespace net
