#pragma once
// Downloads one file at a time into Documents and hands the caller its bytes
// and location. The owner keeps one CCDownLoad, prepares a download, then
// resume()s it; preparing another replaces the task that resume(), suspend()
// and cancel() act on.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Object.h"
#include "foundation/URL.h"
#include "net/HttpClient.h"
#include "net/HttpTypes.h"

namespace dravo {

class CCDownLoad : public fnd::Object {
public:
    using ProgressBlock = std::function<void(const net::Progress&)>;
    using Success = std::function<void(const fnd::Data& fileData, const fnd::URL& fileURL)>;
    // The response is absent when none came (refused connection, cancelled before start).
    using Failure = std::function<void(const std::optional<net::HTTPResponse>& response, const fnd::Error& error)>;

    std::string className() const override { return "CCDownLoad"; }

    // Prepares the download of url into Documents, under the base name of the
    // name the server suggests (downloadFileName), replacing an older file of
    // that name. Nothing is fetched before resume(). Progress, success and
    // failure come on the main queue; success or failure comes once.
    void downLoadWithUrl(const std::string& url, ProgressBlock progress, Success success, Failure failure);

    // Starts the prepared download, or continues a suspended one.
    void resume();
    void suspend();
    // The failure block then gets the cancellation error (URLErrorCancelled).
    void cancel();

    // A request that bypasses any cache, waits up to 300 s and, with data
    // already held, asks for the rest with "Range: bytes=<length>-".
    static net::Request getURLRequestWithUrl(const std::string& url, const std::optional<fnd::Data>& cacheData);
    // The whole file, or nothing when it cannot be read.
    static std::optional<fnd::Data> readFileDataCount(const std::string& path);

    const std::shared_ptr<net::HttpClient>& manager() const { return manager_; }
    void setManager(std::shared_ptr<net::HttpClient> manager) { manager_ = std::move(manager); }
    const std::shared_ptr<net::DownloadTask>& sessionTask() const { return sessionTask_; }
    void setSessionTask(std::shared_ptr<net::DownloadTask> task) { sessionTask_ = std::move(task); }

private:
    std::shared_ptr<net::HttpClient> manager_;
    std::shared_ptr<net::DownloadTask> sessionTask_;
};

}  // namespace dravo
