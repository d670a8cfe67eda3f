/*
 * Wraps one download task from an XYNetworking manager. downLoadWithUrl builds a fresh manager and
 * task. Its destination block picks a path under Documents, and its completion block turns the
 * outcome into either success with the file's bytes or failure with an error. resume, suspend and
 * cancel forward to the task prepared last and do nothing before one exists. The two static
 * helpers build a ranged request and read a saved file.
 */
#include "common/networking/CCDownLoad.h"

#include <cstdio>
#include <utility>

#include "common/networking/XYNetworking.h"
#include "foundation/Paths.h"

namespace dravo {

namespace {

// The platform's code for a file that exists but cannot be read.
constexpr const char* CocoaErrorDomain = "NSCocoaErrorDomain";
constexpr long FileReadUnknownError = 256;

}  // namespace

void CCDownLoad::downLoadWithUrl(const std::string& url, ProgressBlock progress, Success success, Failure failure) {
    net::Request request;
    request.URL = url;
    // Each call replaces manager_ and sessionTask_, so an earlier task can no longer be resumed,
    // suspended or cancelled through this object.
    manager_ = XYNetworking::managerWithBaseURL(std::nullopt, true);
    sessionTask_ = manager_->downloadTask(
        std::move(request), std::move(progress),
        [](const net::HTTPResponse& response) {
            const std::string documents = fnd::paths::documents();
            // Makes sure Documents exists before the task moves the finished file to the joined
            // path.
            fnd::files::createDirectory(documents);
            return fnd::paths::join(documents, downloadFileName(response.suggestedFilename()));
        },
        [success = std::move(success), failure = std::move(failure)](const std::optional<net::HTTPResponse>& response,
                                                                     const std::optional<std::string>& filePath,
                                                                     const std::optional<fnd::Error>& error) {
            // When there is no error but also no saved path, a URLErrorCannotMoveFile error is
            // built so failure always receives an error.
            if (error || !filePath) {
                if (failure)
                    failure(response, error ? *error
                                            : fnd::Error(net::URLErrorDomain, net::URLErrorCannotMoveFile,
                                                         "The downloaded file could not be saved."));
                return;
            }
            // Reported as a failure rather than as an empty document.
            auto data = readFileDataCount(*filePath);
            if (!data) {
                if (failure)
                    failure(response, fnd::Error(CocoaErrorDomain, FileReadUnknownError,
                                                 "The downloaded file could not be read."));
                return;
            }
            // Success gets the bytes just read together with a file URL for the saved path.
            if (success) success(*data, fnd::URL::fileURLWithPath(*filePath));
        });
}

void CCDownLoad::resume() {
    if (sessionTask_) sessionTask_->resume();
}

void CCDownLoad::suspend() {
    if (sessionTask_) sessionTask_->suspend();
}

void CCDownLoad::cancel() {
    if (sessionTask_) sessionTask_->cancel();
}

net::Request CCDownLoad::getURLRequestWithUrl(const std::string& url, const std::optional<fnd::Data>& cacheData) {
    net::Request request;
    request.URL = url;
    request.cachePolicy = 1;  // reload from the origin, ignoring any local copy
    request.timeoutInterval = 300;
    if (cacheData) {
        char range[48];
        // With 1024 bytes already held the header becomes "bytes=1024-", asking the server for
        // byte 1024 onward; 48 characters fit any long long.
        std::snprintf(range, sizeof range, "bytes=%lld-", static_cast<long long>(cacheData->size()));
        request.setValue(range, "Range");
    }
    return request;
}

std::optional<fnd::Data> CCDownLoad::readFileDataCount(const std::string& path) {
    // Reads the whole file into memory at once.
    return fnd::files::read(path);
}

}  // namespace dravo
