/*
 * Builds requests and tasks over the shared TransferWorker. Each request becomes a TaskCore
 * holding a process-wide identifier, the request and its callbacks. Task objects are thin,
 * mutex-guarded views of that core. Data requests go to the worker at once; downloads wait for
 * resume(). cancel posts a single cancellation result to the main queue through deliverResult. The
 * client itself holds only the base URL, default headers, timeout and body limit, which are copied
 * into each request.
 */
#include "net/HttpClient.h"

#include <atomic>

#include "foundation/Dispatch.h"
#include "net/TransferWorker.h"

namespace net {

namespace {

unsigned long nextTaskIdentifier() {
    static std::atomic<unsigned long> next{0};
    // Pre-increment makes identifiers start at 1, and the atomic keeps them unique across threads.
    return ++next;
}

}  // namespace

// ---- Task ----

Task::Task(std::shared_ptr<TaskCore> core) : core_(std::move(core)) {}
Task::~Task() = default;

unsigned long Task::taskIdentifier() const { return core_->identifier; }

Task::State Task::state() const {
    // Every mutable field is read under the core's mutex, because other threads change it while
    // the caller reads.
    std::lock_guard<std::mutex> lk(core_->m);
    return core_->state;
}

const Request& Task::originalRequest() const { return core_->request; }

std::optional<HTTPResponse> Task::response() const {
    std::lock_guard<std::mutex> lk(core_->m);
    return core_->response;
}

std::optional<fnd::Error> Task::error() const {
    std::lock_guard<std::mutex> lk(core_->m);
    return core_->error;
}

long long Task::countOfBytesReceived() const {
    std::lock_guard<std::mutex> lk(core_->m);
    return core_->received;
}

long long Task::countOfBytesExpectedToReceive() const {
    std::lock_guard<std::mutex> lk(core_->m);
    return core_->expected;
}

long long Task::countOfBytesSent() const {
    std::lock_guard<std::mutex> lk(core_->m);
    return core_->sent;
}

long long Task::countOfBytesExpectedToSend() const {
    std::lock_guard<std::mutex> lk(core_->m);
    return core_->expectedSend;
}

void Task::cancel() {
    {
        std::lock_guard<std::mutex> lk(core_->m);
        // finished is tested and set under one lock, so of two racing cancels only one reports,
        // and a task that has already finished is left alone.
        if (core_->finished) return;
        core_->finished = true;
        core_->state = State::Canceling;
    }
    auto core = core_;
    TransferWorker::shared().stop(core, true);
    TransferResult result;
    {
        std::lock_guard<std::mutex> lk(core->m);
        // Any response received before the cancel is kept in the result, next to
        // URLErrorCancelled.
        result.response = core->response;
    }
    result.error = fnd::Error(URLErrorDomain, URLErrorCancelled, "cancelled");
    // The result is posted rather than delivered here, so the failure callback runs on the main
    // queue, queued behind results posted earlier.
    TransferWorker::shared().postToMain([core, result]() mutable { deliverResult(core, std::move(result)); });
}

void DownloadTask::resume() {
    {
        std::lock_guard<std::mutex> lk(core_->m);
        // Only a suspended, unfinished task starts, so a second resume() or a resume() after
        // cancel does nothing.
        if (core_->finished || core_->state != State::Suspended) return;
        core_->state = State::Running;
    }
    TransferWorker::shared().start(core_);
}

void DownloadTask::suspend() {
    {
        std::lock_guard<std::mutex> lk(core_->m);
        // Only a running task suspends; unlike cancel, it stays unfinished, so resume() can
        // continue it.
        if (core_->finished || core_->state != State::Running) return;
        core_->state = State::Suspended;
    }
    TransferWorker::shared().stop(core_, false);
}

// ---- HttpClient ----

HttpClient::HttpClient(const std::optional<std::string>& baseURL) {
    // Without a base URL, baseURL_ stays empty and URLForString parses strings on their own.
    if (!baseURL) return;
    std::string text = *baseURL;
    auto url = fnd::URL::URLWithString(text);
    // A base ending in "/cgi" gains a "/", so "x" resolves below it; a base with an empty path is
    // kept as given, and one that does not parse leaves baseURL_ empty.
    if (url && !text.empty() && !url->path().empty() && text.back() != '/') url = fnd::URL::URLWithString(text + "/");
    baseURL_ = url;
}

void HttpClient::setValue(const std::string& value, const std::string& headerField) {
    // Moves the headers into a temporary Request and back, to reuse its setValue rules without
    // copying them.
    Request r;
    r.headers = std::move(headers_);
    r.setValue(value, headerField);
    headers_ = std::move(r.headers);
}

std::optional<fnd::URL> HttpClient::URLForString(const std::string& URLStringOrPath) const {
    if (baseURL_) return fnd::URL::URLWithString(URLStringOrPath, *baseURL_);
    return fnd::URL::URLWithString(URLStringOrPath);
}

std::optional<Request> HttpClient::makeRequest(const std::string& method, const std::string& URLStringOrPath,
                                               const Parameters& parameters, bool parametersInQuery) const {
    auto url = URLForString(URLStringOrPath);
    // A string that does not parse gives nullopt, which GET and POST turn into a task that has
    // already failed with URLErrorBadURL.
    if (!url) return std::nullopt;
    Request r;
    r.method = method;
    r.URL = url->absoluteString();
    // Each request copies the client's current headers, timeout and body limit, so later changes
    // to the client do not reach a task already built.
    r.headers = headers_;
    r.timeoutInterval = timeoutInterval_;
    r.maxBodyBytes = maxBodyBytes_;
    if (parametersInQuery) {
        if (!parameters.empty()) {
            // The new query goes before any fragment.
            std::string fragment;
            auto hash = r.URL.find('#');
            if (hash != std::string::npos) {
                fragment = r.URL.substr(hash);
                r.URL.erase(hash);
            }
            // With a query already present, the parameters are appended with "&": "p?a=1#f" plus
            // b=2 becomes "p?a=1&b=2#f".
            r.URL += (r.URL.find('?') == std::string::npos ? "?" : "&") + percentEncodedQuery(parameters) + fragment;
        }
    }
    return r;
}

std::shared_ptr<DataTask> HttpClient::failedTask(Request request, const fnd::Error& error, Failure failure) {
    // A bad URL still yields a task, already finished with the error, so callers handle it like
    // any other failure.
    auto core = std::make_shared<TaskCore>(nextTaskIdentifier(), TaskKind::Data, std::move(request));
    core->failure = std::move(failure);
    finishTask(core, {std::nullopt, {}, error});
    return std::make_shared<DataTask>(core);
}

std::shared_ptr<DataTask> HttpClient::GET(const std::string& URLStringOrPath, const Parameters& parameters,
                                          ProgressBlock downloadProgress, Success success, Failure failure) {
    auto request = makeRequest("GET", URLStringOrPath, parameters, true);
    // This empty Request is what originalRequest() returns for a URL that would not parse.
    if (!request) return failedTask(Request{}, fnd::Error(URLErrorDomain, URLErrorBadURL, "bad URL"), std::move(failure));
    return dataTask(std::move(*request), nullptr, std::move(downloadProgress), std::move(success), std::move(failure));
}

std::shared_ptr<DataTask> HttpClient::POST(const std::string& URLStringOrPath, const Parameters& parameters,
                                           ProgressBlock uploadProgress, Success success, Failure failure) {
    auto request = makeRequest("POST", URLStringOrPath, parameters, false);
    if (!request) return failedTask(Request{}, fnd::Error(URLErrorDomain, URLErrorBadURL, "bad URL"), std::move(failure));
    // The form body is set even when there are no parameters, and a Content-Type the caller
    // already set is kept.
    request->body = fnd::Data::fromString(percentEncodedQuery(parameters));
    if (!request->valueForHTTPHeaderField("Content-Type"))
        request->setValue("application/x-www-form-urlencoded", "Content-Type");
    return dataTask(std::move(*request), std::move(uploadProgress), nullptr, std::move(success), std::move(failure));
}

std::shared_ptr<DataTask> HttpClient::POST(const std::string& URLStringOrPath, const Parameters& parameters,
                                           const std::vector<MultipartFile>& files, ProgressBlock uploadProgress,
                                           Success success, Failure failure) {
    auto request = makeRequest("POST", URLStringOrPath, parameters, false);
    if (!request) return failedTask(Request{}, fnd::Error(URLErrorDomain, URLErrorBadURL, "bad URL"), std::move(failure));
    auto core = std::make_shared<TaskCore>(nextTaskIdentifier(), TaskKind::Data, std::move(*request));
    core->multipart = true;
    std::vector<const Parameters::Item*> sorted;
    for (const auto& item : parameters.items()) sorted.push_back(&item);
    // stable_sort orders the fields by name while keeping repeated names in their original order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    for (const auto* item : sorted) core->formFields.emplace_back(item->first, parameterText(item->second));
    core->files = files;
    core->uploadProgress = std::move(uploadProgress);
    core->success = std::move(success);
    core->failure = std::move(failure);
    TransferWorker::shared().start(core);
    return std::make_shared<DataTask>(core);
}

std::shared_ptr<DataTask> HttpClient::dataTask(Request request, ProgressBlock uploadProgress,
                                               ProgressBlock downloadProgress, Success success, Failure failure) {
    // A URL that resolves is rewritten to its absolute form against the base; one that does not
    // parse is passed on unchanged.
    if (auto url = URLForString(request.URL)) request.URL = url->absoluteString();
    auto core = std::make_shared<TaskCore>(nextTaskIdentifier(), TaskKind::Data, std::move(request));
    core->uploadProgress = std::move(uploadProgress);
    core->downloadProgress = std::move(downloadProgress);
    core->success = std::move(success);
    core->failure = std::move(failure);
    TransferWorker::shared().start(core);
    return std::make_shared<DataTask>(core);
}

std::shared_ptr<DownloadTask> HttpClient::downloadTask(Request request, ProgressBlock progress, Destination destination,
                                                       DownloadCompletion completion) {
    if (auto url = URLForString(request.URL)) request.URL = url->absoluteString();
    auto core = std::make_shared<TaskCore>(nextTaskIdentifier(), TaskKind::Download, std::move(request));
    // Nothing reaches the worker until resume() finds this Suspended state, sets Running and
    // starts the core.
    core->state = Task::State::Suspended;
    core->downloadProgress = std::move(progress);
    core->destination = std::move(destination);
    core->completion = std::move(completion);
    return std::make_shared<DownloadTask>(core);
}

bool HttpClient::waitForIdle(double timeoutSeconds) { return TransferWorker::shared().waitForIdle(timeoutSeconds); }

bool HttpClient::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    return TransferWorker::shared().runUntil(predicate, timeoutSeconds);
}

long HttpClient::activeTransfers() { return TransferWorker::shared().busy(); }

std::string HttpClient::describeTransfers() { return TransferWorker::shared().describe(); }

void HttpClient::setTracing(bool on) { TransferWorker::shared().setTracing(on); }

}  // namespace net
