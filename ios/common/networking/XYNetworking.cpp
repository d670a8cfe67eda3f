/*
 * Runs each JSON request on a client made for that call alone by managerWithBaseURL, and sets
 * nothing that outlives the call. Two adapters link caller and client: jsonSuccess reads the body
 * through responseConfiguration, and plainFailure passes only the error. Downloads also clean the
 * suggested name with downloadFileName, and the task is started before it is returned.
 */
#include "common/networking/XYNetworking.h"

#include <algorithm>
#include <utility>

#include "foundation/Paths.h"

namespace dravo {

namespace {

// An empty caller block becomes no client callback at all; otherwise the HTTP response is dropped
// and only the parsed body reaches the caller.
net::HttpClient::Success jsonSuccess(XYNetworking::Success success) {
    if (!success) return nullptr;
    return [success = std::move(success)](const net::HTTPResponse&, const fnd::Data& body) {
        success(XYNetworking::responseConfiguration(body));
    };
}

// Same for failures: an empty block gives no callback, and the optional response is dropped so
// that only the error reaches the caller.
net::HttpClient::Failure plainFailure(XYNetworking::Fail fail) {
    if (!fail) return nullptr;
    return [fail = std::move(fail)](const std::optional<net::HTTPResponse>&, const fnd::Error& error) { fail(error); };
}

// Strips spaces and tabs at both ends only; a string made of nothing else gives the empty string,
// because find_first_not_of then returns npos.
std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string downloadFileName(const std::string& suggestedName) {
    std::string name = suggestedName;
    // Keeps what follows the last slash or backslash, e.g. "a/b\c.txt" becomes "c.txt", so the
    // name cannot reach into another folder.
    auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // Drops bytes below 0x20 and DEL; the unsigned cast lets bytes of 0x80 and above through, so
    // UTF-8 names survive.
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
               name.end());
    // Taking off spaces can bring a dot to the front again (". .." or ". .profile"),
    // so both go until neither finds anything.
    for (std::string before; before != name;) {
        // Trace for ". .profile": the first pass trims nothing and drops the dot, giving "
        // .profile"; the second trims to ".profile" and drops the dot; the third changes nothing
        // and ends the loop.
        before = name;
        name = trimmed(name);
        name.erase(0, name.find_first_not_of('.'));
    }
    // Nothing left comes, for example, from "dir/" or "..".
    return name.empty() ? "Unknown" : name;
}

std::shared_ptr<net::HttpClient> XYNetworking::managerWithBaseURL(const std::optional<std::string>& baseURL,
                                                                  bool /*sessionConfiguration*/) {
    return std::make_shared<net::HttpClient>(baseURL);
}

std::shared_ptr<net::DataTask> XYNetworking::GET(const std::string& URLString, const net::Parameters& params,
                                                 Success success, Fail fail) {
    return managerWithBaseURL(std::nullopt, false)
        ->GET(URLString, params, nullptr, jsonSuccess(std::move(success)), plainFailure(std::move(fail)));
}

std::shared_ptr<net::DataTask> XYNetworking::GET(const std::string& path, const std::string& baseURL,
                                                 const net::Parameters& params, Success success, Fail fail) {
    return managerWithBaseURL(baseURL, false)
        ->GET(path, params, nullptr, jsonSuccess(std::move(success)), plainFailure(std::move(fail)));
}

std::shared_ptr<net::DataTask> XYNetworking::GET(const std::string& path, const std::string& baseURL,
                                                 const net::Parameters& params, long long maxBodyBytes,
                                                 Success success, Fail fail) {
    auto client = managerWithBaseURL(baseURL, false);
    // The limit is set before the request goes out, and because this client serves only this call,
    // no other request is limited.
    client->setMaxBodyBytes(maxBodyBytes);
    return client->GET(path, params, nullptr, jsonSuccess(std::move(success)), plainFailure(std::move(fail)));
}

std::shared_ptr<net::DataTask> XYNetworking::POST(const std::string& URLString, const net::Parameters& params,
                                                  Success success, Fail fail) {
    return managerWithBaseURL(std::nullopt, false)
        ->POST(URLString, params, nullptr, jsonSuccess(std::move(success)), plainFailure(std::move(fail)));
}

std::shared_ptr<net::DataTask> XYNetworking::POST(const std::string& path, const std::string& baseURL,
                                                  const net::Parameters& params, Success success, Fail fail) {
    return managerWithBaseURL(baseURL, false)
        ->POST(path, params, nullptr, jsonSuccess(std::move(success)), plainFailure(std::move(fail)));
}

std::shared_ptr<net::DataTask> XYNetworking::uploadWithURL(const std::string& URLString, const net::Parameters& params,
                                                           const fnd::Data& fileData, const std::string& name,
                                                           const std::string& fileName, const std::string& mimeType,
                                                           ProgressBlock progress, Success success, Fail fail) {
    // The file goes as a list of exactly one part, with name as the form field and fileName as the
    // name sent for the file.
    return managerWithBaseURL(std::nullopt, false)
        ->POST(URLString, params, {{name, fileName, mimeType, fileData}}, std::move(progress),
               jsonSuccess(std::move(success)), plainFailure(std::move(fail)));
}

std::shared_ptr<net::DataTask> XYNetworking::uploadWithURL(const std::string& path, const std::string& baseURL,
                                                           const net::Parameters& params, const fnd::Data& fileData,
                                                           const std::string& name, const std::string& fileName,
                                                           const std::string& mimeType, ProgressBlock progress,
                                                           Success success, Fail fail) {
    return managerWithBaseURL(baseURL, true)
        ->POST(path, params, {{name, fileName, mimeType, fileData}}, std::move(progress),
               jsonSuccess(std::move(success)), plainFailure(std::move(fail)));
}

std::shared_ptr<net::DownloadTask> XYNetworking::downloadWithURL(const std::string& URLString,
                                                                 const fnd::URL& savePathURL, ProgressBlock progress,
                                                                 DownloadSuccess success, Fail fail) {
    net::Request request;
    request.URL = URLString;
    // The folder path is copied out now because the destination block runs later, once the
    // answer's headers give a suggested name.
    const std::string folder = savePathURL.path();
    auto task = managerWithBaseURL(std::nullopt, true)
                    ->downloadTask(
                        std::move(request), std::move(progress),
                        [folder](const net::HTTPResponse& response) {
                            // The client calls this to choose where the finished file goes, e.g.
                            // folder "/Docs" with the suggestion "../report.pdf" gives
                            // "/Docs/report.pdf".
                            return fnd::paths::join(folder, downloadFileName(response.suggestedFilename()));
                        },
                        [success = std::move(success), fail = std::move(fail)](
                            const std::optional<net::HTTPResponse>& response,
                            const std::optional<std::string>& filePath, const std::optional<fnd::Error>& error) {
                            // Success needs no error, a response and a saved path together. When
                            // the client reports no error but one of the other two is missing, a
                            // cannot-move-file error is made so that fail still hears why.
                            if (error || !response || !filePath) {
                                if (fail)
                                    fail(error ? *error
                                               : fnd::Error(net::URLErrorDomain, net::URLErrorCannotMoveFile,
                                                            "The downloaded file could not be saved."));
                                return;
                            }
                            if (success) success(*response, fnd::URL::fileURLWithPath(*filePath));
                        });
    // Started here, so the caller receives a task that is already running.
    task->resume();
    return task;
}

fnd::Value XYNetworking::responseConfiguration(const fnd::Data& data) {
    std::string text = data.toString();
    // Removes every line feed, even between tokens, where JSON treats it as a blank anyway;
    // carriage returns stay.
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    fnd::Value json = fnd::Value::fromJSON(text);
    // The platform's reader takes only an object or an array at the top.
    if (!json.isDictionary() && !json.isArray()) return {};
    return json;
}

}  // namespace dravo
