#pragma once
// The HTTP client on libcurl.
//
// Transfers run on one worker thread shared by every client. Everything the
// caller sees (progress, success, failure, download completion) comes back as
// tasks on the main queue, in the order the worker produced them. Under virtual
// time the test pumps the main queue; HttpClient::waitForIdle() and runUntil()
// sleep until the worker hands over something or goes idle (never on a timer),
// and pump in between, under virtual time or not.
//
// Nothing here logs a URL, a header or a body: queries and headers carry tokens.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Object.h"
#include "foundation/URL.h"
#include "net/HttpTypes.h"

namespace net {

struct TaskCore;

class Task : public fnd::Object {
public:
    enum class State { Running = 0, Suspended = 1, Canceling = 2, Completed = 3 };

    explicit Task(std::shared_ptr<TaskCore> core);
    ~Task() override;
    std::string className() const override { return "NSURLSessionTask"; }

    unsigned long taskIdentifier() const;
    State state() const;
    const Request& originalRequest() const;
    // The response once its headers arrived.
    std::optional<HTTPResponse> response() const;
    std::optional<fnd::Error> error() const;
    long long countOfBytesReceived() const;
    long long countOfBytesExpectedToReceive() const;
    long long countOfBytesSent() const;
    long long countOfBytesExpectedToSend() const;

    // Stops the transfer; the task then fails with URLErrorCancelled, once, on the
    // main queue. Does nothing once the task has finished.
    void cancel();

protected:
    std::shared_ptr<TaskCore> core_;
};

class DataTask : public Task {
public:
    using Task::Task;
    std::string className() const override { return "NSURLSessionDataTask"; }
};

// Created suspended: nothing is fetched before resume().
class DownloadTask : public Task {
public:
    using Task::Task;
    std::string className() const override { return "NSURLSessionDownloadTask"; }
    // Starts the download, or continues a suspended one from the bytes already
    // received with a "Range" request (a server that answers 200 instead of 206
    // makes it start over).
    void resume();
    // Stops the transfer and keeps what arrived, for resume().
    void suspend();
};

class HttpClient {
public:
    using ProgressBlock = std::function<void(const Progress&)>;
    using Success = std::function<void(const HTTPResponse&, const fnd::Data& body)>;
    using Failure = std::function<void(const std::optional<HTTPResponse>&, const fnd::Error&)>;
    // The destination file path for a finished download, given its response.
    using Destination = std::function<std::string(const HTTPResponse&)>;
    using DownloadCompletion = std::function<void(const std::optional<HTTPResponse>&,
                                                  const std::optional<std::string>& filePath,
                                                  const std::optional<fnd::Error>& error)>;

    // A base URL whose path is not empty gets a trailing "/", so that relative
    // paths resolve below it ("service/x" against ".../cgi" gives ".../cgi/service/x").
    explicit HttpClient(const std::optional<std::string>& baseURL = std::nullopt);

    const std::optional<fnd::URL>& baseURL() const { return baseURL_; }
    // Headers sent with every request of this client.
    void setValue(const std::string& value, const std::string& headerField);
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
    double timeoutInterval() const { return timeoutInterval_; }
    // The longest answer body the client's GET and POST requests take (0: no
    // limit); a longer one is stopped as it comes and fails with
    // URLErrorDataLengthExceedsMaximum.
    void setMaxBodyBytes(long long bytes) { maxBodyBytes_ = bytes; }
    long long maxBodyBytes() const { return maxBodyBytes_; }

    // A full URL, or a path resolved against the base URL.
    std::optional<fnd::URL> URLForString(const std::string& URLStringOrPath) const;

    // GET with the parameters in the query; POST with them as a form body.
    std::shared_ptr<DataTask> GET(const std::string& URLStringOrPath, const Parameters& parameters,
                                  ProgressBlock downloadProgress, Success success, Failure failure);
    std::shared_ptr<DataTask> POST(const std::string& URLStringOrPath, const Parameters& parameters,
                                   ProgressBlock uploadProgress, Success success, Failure failure);
    // Multipart form POST: one field per parameter (sorted by name), then the files.
    std::shared_ptr<DataTask> POST(const std::string& URLStringOrPath, const Parameters& parameters,
                                   const std::vector<MultipartFile>& files, ProgressBlock uploadProgress,
                                   Success success, Failure failure);
    // Any request; started at once.
    std::shared_ptr<DataTask> dataTask(Request request, ProgressBlock uploadProgress, ProgressBlock downloadProgress,
                                       Success success, Failure failure);
    // A download to a file, created suspended. On success the file is moved to
    // the destination, replacing a file already there.
    std::shared_ptr<DownloadTask> downloadTask(Request request, ProgressBlock progress, Destination destination,
                                               DownloadCompletion completion);

    // Blocks until no transfer is running and every result the worker produced has
    // been delivered on the main queue (pumping it meanwhile). False when
    // `timeoutSeconds` of real time pass first. Call on the main thread.
    static bool waitForIdle(double timeoutSeconds = 30.0);
    // Pumps the main queue as the worker produces results until the predicate
    // holds. False when it cannot hold any more (nothing running) or on time-out.
    // The predicate is looked at as results come, so it must follow them (a
    // count of bytes received, say, needs a progress block to move).
    static bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds = 30.0);
    // Number of transfers running or about to run.
    static long activeTransfers();
    // For tests that wait in vain: how far each running transfer got (never
    // its URL, headers or body, unless tracing is on).
    static std::string describeTransfers();
    static void setTracing(bool on);

private:
    std::shared_ptr<DataTask> failedTask(Request request, const fnd::Error& error, Failure failure);
    std::optional<Request> makeRequest(const std::string& method, const std::string& URLStringOrPath,
                                       const Parameters& parameters, bool parametersInQuery) const;

    std::optional<fnd::URL> baseURL_;
    HeaderFields headers_;
    double timeoutInterval_ = 60.0;
    long long maxBodyBytes_ = 0;
};

}  // namespace net
