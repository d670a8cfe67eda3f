#pragma once
// Values that travel between the app and the HTTP client: requests, responses,
// parameters, progress and the client's error codes.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Value.h"

namespace net {

// Transport failures use the platform's URL error domain and codes, so that the
// app can tell a cancellation (-999) or a time-out (-1001) from other failures.
inline constexpr const char* URLErrorDomain = "NSURLErrorDomain";
enum URLError : long {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorBadServerResponse = -1011,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorCannotCreateFile = -3000,
    URLErrorCannotWriteToFile = -3003,
    URLErrorCannotMoveFile = -3005,
};

// An answer whose status lies outside 200 to 299. userInfo carries the status
// under StatusCodeKey and the body bytes under ResponseDataKey.
inline constexpr const char* ResponseErrorDomain = "net.HttpClient.response";
inline constexpr long ResponseErrorUnacceptableStatus = -1011;
inline constexpr const char* StatusCodeKey = "statusCode";
inline constexpr const char* ResponseDataKey = "responseData";

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// Header field names compare without regard to ASCII case.
bool sameField(std::string_view a, std::string_view b);

// Request parameters in the caller's order. The encoders sort them by name, so
// the order given here never reaches the wire.
class Parameters {
public:
    using Item = std::pair<std::string, fnd::Value>;
    Parameters() = default;
    Parameters(std::initializer_list<Item> items) : items_(items) {}
    Parameters(const fnd::Dictionary& dictionary);  // NOLINT: a dictionary is a parameter list
    Parameters(std::vector<Item> items) : items_(std::move(items)) {}

    // Replaces the value of an existing name in place, else appends.
    void set(const std::string& name, fnd::Value value);
    const std::vector<Item>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

private:
    std::vector<Item> items_;
};

// "name=value&..." with names in ascending byte order (stable for repeated
// names) and both sides percent-encoded; non-string values use their text form.
std::string percentEncodedQuery(const Parameters& parameters);

// The text a parameter's value is sent as: a string as it stands, anything else in its text form.
std::string parameterText(const fnd::Value& value);

struct Request {
    std::string URL;
    std::string method = "GET";
    HeaderFields headers;
    fnd::Data body;
    double timeoutInterval = 60.0;
    long cachePolicy = 0;  // carried for callers; the client keeps no cache
    // The most bytes the answer's body may bring (a download counts what it
    // resumes from too); a longer one fails with URLErrorDataLengthExceedsMaximum
    // as soon as its length is announced or reached. 0: no limit.
    long long maxBodyBytes = 0;
    // Whether a 3xx answer is followed to its Location. curl sends the request's
    // headers on to whatever host a redirect names, so a request whose headers
    // carry a secret turns this off; the 3xx answer then fails the request as
    // any status outside 2xx does.
    bool followsRedirects = true;

    // Sets a header, replacing an earlier value of the same name (any case).
    void setValue(const std::string& value, const std::string& field);
    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
};

struct HTTPResponse {
    std::string URL;  // after redirects
    long statusCode = 0;
    HeaderFields headerFields;  // as received, in order
    long long expectedContentLength = -1;

    std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const;
    // Content-Type without parameters, lower case; empty when absent.
    std::string MIMEType() const;
    // The file name from Content-Disposition (filename*, then filename), else the
    // last component of the URL's path; never a path: separators, "." and ".."
    // cannot come through.
    std::string suggestedFilename() const;
};

struct Progress {
    long long completedUnitCount = 0;
    long long totalUnitCount = -1;  // -1 when unknown
    double fractionCompleted() const {
        return totalUnitCount > 0 ? static_cast<double>(completedUnitCount) / static_cast<double>(totalUnitCount)
                                  : 0.0;
    }
};

// One file part of a multipart form.
struct MultipartFile {
    std::string name;
    std::string fileName;
    std::string mimeType;
    fnd::Data data;
};

}  // namespace net
