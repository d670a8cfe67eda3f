#pragma once
// Inside the HTTP client: the state a task shares with the worker thread, and
// the worker that runs every transfer on libcurl's multi interface.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/HttpClient.h"

namespace net {

enum class TaskKind { Data, Download };

struct TaskCore {
    TaskCore(unsigned long id, TaskKind k, Request r) : identifier(id), kind(k), request(std::move(r)) {}
    ~TaskCore();

    const unsigned long identifier;
    const TaskKind kind;
    const Request request;
    // A multipart body: fields then files (built by the worker).
    bool multipart = false;
    std::vector<std::pair<std::string, std::string>> formFields;
    std::vector<MultipartFile> files;

    // Called on the main queue only; dropped once the task has finished.
    HttpClient::ProgressBlock uploadProgress;
    HttpClient::ProgressBlock downloadProgress;
    HttpClient::Success success;
    HttpClient::Failure failure;
    HttpClient::Destination destination;
    HttpClient::DownloadCompletion completion;

    // Shared between the main thread and the worker.
    mutable std::mutex m;
    Task::State state = Task::State::Running;
    bool finished = false;   // a final result has been claimed (by the worker or by cancel)
    bool delivered = false;  // the final callback has run
    std::optional<HTTPResponse> response;
    std::optional<fnd::Error> error;
    long long received = 0;
    long long expected = -1;
    long long sent = 0;
    long long expectedSend = -1;
    bool downloadProgressQueued = false;
    bool uploadProgressQueued = false;

    // Worker thread only (and the main queue once finished): the partial file.
    std::string partialPath;
    std::string entityTag;
};

// The outcome of a transfer, handed from the worker to the main queue.
struct TransferResult {
    std::optional<HTTPResponse> response;
    fnd::Data body;
    std::optional<fnd::Error> error;
};

class TransferWorker {
public:
    static TransferWorker& shared();
    ~TransferWorker();

    // Starts the task's transfer (a download continues from its partial file).
    void start(std::shared_ptr<TaskCore> core);
    // Stops the task's transfer if it runs; `discard` also deletes its partial file.
    void stop(std::shared_ptr<TaskCore> core, bool discard);

    // Queues a task on the main queue and wakes whoever waits for network activity.
    void postToMain(std::function<void()> task);

    long busy();
    // What each running transfer has got to, for a test's failure message; asks
    // the worker and says so when it does not answer.
    std::string describe();
    // Keeps curl's own account of each transfer for describe(). Off unless a
    // test turns it on: curl's texts name hosts and paths.
    void setTracing(bool on);
    bool waitForIdle(double timeoutSeconds);
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);

private:
    TransferWorker();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Claims the final result for the task and delivers it on the main queue; does
// nothing when the task had already finished (cancelled, or delivered).
void finishTask(const std::shared_ptr<TaskCore>& core, TransferResult result);
// Delivers a final result now (on the main queue).
void deliverResult(const std::shared_ptr<TaskCore>& core, TransferResult result);

}  // namespace net
