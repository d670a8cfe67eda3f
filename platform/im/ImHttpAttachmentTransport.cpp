/*
 * Builds the library's attachment transport on net::HttpClient when the library has networking,
 * and a null transport otherwise. Each perform call makes its own client and adapts its callbacks
 * to the single ImHttpResponse completion. POST goes out as a multipart upload. Other methods go
 * out as a data task, or as a download task that streams into request.saveTo when one is given.
 */
#include "im/ImHttpAttachmentTransport.h"

#if DRAVO_IM_HAS_NET
#include "net/HttpClient.h"
#endif

namespace im {

#if DRAVO_IM_HAS_NET

namespace {

class HttpAttachmentTransport : public ImAttachmentTransport {
public:
    void perform(const ImHttpRequest& request, Progress progress, Completion completion) override {
        // Each lambda below captures this pointer, which keeps the client alive for as long as its
        // callbacks are held.
        auto client = std::make_shared<net::HttpClient>();
        auto onProgress = [progress](const net::Progress& p) {
            // Progress is reported only once the total is known, as a fraction from 0 to 1.
            if (progress && p.totalUnitCount > 0) progress(p.fractionCompleted());
        };
        auto success = [client, completion](const net::HTTPResponse& response, const fnd::Data& body) {
            if (completion) completion(ImHttpResponse{response.statusCode, body}, std::nullopt);
        };
        auto failure = [client, completion](const std::optional<net::HTTPResponse>& response, const fnd::Error& error) {
            if (!completion) return;
            std::optional<ImHttpResponse> answer;
            // A failed response keeps only its status code; the body is left empty.
            if (response) answer = ImHttpResponse{response->statusCode, {}};
            completion(answer, error);
        };
        if (request.method == "POST") {
            // The upload carries the request headers and one file part named "file" with the body
            // as octet-stream, named "file" when the file name is empty. maxBodyBytes,
            // followsRedirects and saveTo are not applied on this path.
            for (const auto& [field, value] : request.headers) client->setValue(value, field);
            net::MultipartFile file{"file", request.fileName.empty() ? "file" : request.fileName,
                                    "application/octet-stream", request.body};
            client->POST(request.url, {}, {file}, onProgress, success, failure);
            return;
        }
        net::Request r;
        r.URL = request.url;
        r.method = request.method;
        r.headers = request.headers;
        r.maxBodyBytes = static_cast<long long>(request.maxBodyBytes);
        r.followsRedirects = request.followsRedirects;
        if (request.saveTo.empty()) {
            client->dataTask(std::move(r), {}, onProgress, success, failure);
            return;
        }
        // To the file as it arrives, never whole in memory.
        auto task = client->downloadTask(
            std::move(r), onProgress, [saveTo = request.saveTo](const net::HTTPResponse&) { return saveTo; },
            [client, completion](const std::optional<net::HTTPResponse>& response, const std::optional<std::string>&,
                                 const std::optional<fnd::Error>& error) {
                if (!completion) return;
                std::optional<ImHttpResponse> answer;
                if (response) answer = ImHttpResponse{response->statusCode, {}};
                completion(answer, error);
            });
        task->resume();
    }
};

}  // namespace

std::shared_ptr<ImAttachmentTransport> makeHttpAttachmentTransport() {
    return std::make_shared<HttpAttachmentTransport>();
}

#else

// With no networking built in, callers get null and must check for it.
std::shared_ptr<ImAttachmentTransport> makeHttpAttachmentTransport() { return nullptr; }

#endif

}  // namespace im
