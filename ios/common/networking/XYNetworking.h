#pragma once
// The app's only path to its JSON API: one HTTP request per call, the answer
// read as JSON. Each call makes its own client ("session manager") and keeps no
// state. Completions come on the main queue; an empty block is never called.
//
// Callers that talk to the app's API server pass the path relative to the API
// base (AppConfig, config::ApiBase, whose path is "/cgi"), e.g.
// GET("service/contractlist.aspx", AppConfig::shared().get(config::ApiBase), params, ...).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/URL.h"
#include "foundation/Value.h"
#include "net/HttpClient.h"
#include "net/HttpTypes.h"

namespace dravo {

class XYNetworking {
public:
    // The JSON object of a 2xx answer; absent when the body is not JSON.
    using Success = std::function<void(const fnd::Value& json)>;
    // A transport error or a status outside 200 to 299, as the HTTP client reports it.
    using Fail = std::function<void(const fnd::Error& error)>;
    using ProgressBlock = std::function<void(const net::Progress&)>;
    using DownloadSuccess = std::function<void(const net::HTTPResponse& response, const fnd::URL& fileURL)>;

    // GET of a full URL, or of a path resolved against baseURL; parameters in the query.
    static std::shared_ptr<net::DataTask> GET(const std::string& URLString, const net::Parameters& params,
                                              Success success, Fail fail);
    static std::shared_ptr<net::DataTask> GET(const std::string& path, const std::string& baseURL,
                                              const net::Parameters& params, Success success, Fail fail);
    // The same, refusing an answer whose body is longer than maxBodyBytes: it is
    // stopped as soon as its length is announced or reached, and fail hears
    // net::URLErrorDataLengthExceedsMaximum.
    static std::shared_ptr<net::DataTask> GET(const std::string& path, const std::string& baseURL,
                                              const net::Parameters& params, long long maxBodyBytes, Success success,
                                              Fail fail);
    // POST with the parameters as a URL-encoded form body.
    static std::shared_ptr<net::DataTask> POST(const std::string& URLString, const net::Parameters& params,
                                               Success success, Fail fail);
    static std::shared_ptr<net::DataTask> POST(const std::string& path, const std::string& baseURL,
                                               const net::Parameters& params, Success success, Fail fail);

    // Multipart form POST: one field per parameter and one file part.
    static std::shared_ptr<net::DataTask> uploadWithURL(const std::string& URLString, const net::Parameters& params,
                                                        const fnd::Data& fileData, const std::string& name,
                                                        const std::string& fileName, const std::string& mimeType,
                                                        ProgressBlock progress, Success success, Fail fail);
    static std::shared_ptr<net::DataTask> uploadWithURL(const std::string& path, const std::string& baseURL,
                                                        const net::Parameters& params, const fnd::Data& fileData,
                                                        const std::string& name, const std::string& fileName,
                                                        const std::string& mimeType, ProgressBlock progress,
                                                        Success success, Fail fail);

    // Downloads the URL into the folder savePathURL under the name the answer
    // suggests (see downloadFileName), replacing an older file of that name.
    // The task is returned already started.
    static std::shared_ptr<net::DownloadTask> downloadWithURL(const std::string& URLString, const fnd::URL& savePathURL,
                                                              ProgressBlock progress, DownloadSuccess success,
                                                              Fail fail);

    // A new client. A base whose path is not empty gets a trailing "/", so that
    // "service/x" against ".../cgi" resolves to ".../cgi/service/x".
    // sessionConfiguration chooses the platform's default session over the
    // client's own; on this platform both behave alike.
    static std::shared_ptr<net::HttpClient> managerWithBaseURL(const std::optional<std::string>& baseURL,
                                                               bool sessionConfiguration);

    // The JSON object or array in the body, or absent. Every line feed is taken
    // out first, so that answers with raw line breaks inside strings still read
    // (those breaks are lost). Bytes that are not UTF-8 JSON, and bare scalars,
    // give absent.
    static fnd::Value responseConfiguration(const fnd::Data& data);
};

// The name a downloaded file is saved under in its folder: the last component of
// the answer's suggested name, without leading dots, control characters or
// surrounding spaces, so that it can neither leave the folder nor hide in it;
// "Unknown" when nothing is left.
std::string downloadFileName(const std::string& suggestedName);

}  // namespace dravo
