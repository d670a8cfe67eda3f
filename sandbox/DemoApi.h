#pragma once
// The API server's and web pages' answers from the demo data.
#include <optional>
#include <string>

#include "sandbox/ApiServer.h"

namespace sandbox {

// The answer for a request, or nothing when no demo route serves its path.
// `origin` is the server's "http://host:port", for absolute URLs in answers.
std::optional<Reply> demoAnswer(DemoData& data, const RecordedRequest& request, const std::string& origin);

// Files the demo data serves (contract documents, banner images), by path.
std::map<std::string, ServedFile> demoFiles(const DemoData& data);

}  // namespace sandbox
