// The helpers that read HTTP answers: the JSON of a body reads back the same
// when written again, and the name a download is saved under stays a plain,
// visible name in its folder, however the answer names it.
#include "FuzzTarget.h"
#include "common/networking/XYNetworking.h"
#include "net/HttpTypes.h"

namespace dravo::fuzz {

namespace {
void checkSavedName(const std::string& name) {
    check(!name.empty(), "a download always has a name");
    check(name.find_first_of("/\\") == std::string::npos, "a download's name is no path");
    check(name != "." && name != "..", "a download's name is no path");
    check(name.front() != '.' && name.front() != ' ' && name.back() != ' ', "a download's name is not hidden");
    for (char c : name) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a download's name has no control characters");
    check(downloadFileName(name) == name, "a download's name is already clean");
}
}  // namespace

int httpAnswer(const std::uint8_t* data, std::size_t size) {
    const std::string input(text(data, size));
    const fnd::Value json = XYNetworking::responseConfiguration(fnd::Data::fromString(input));
    if (!json.isAbsent()) {
        check(json.isDictionary() || json.isArray(), "an answer reads as an object or an array");
        const std::string once = json.toJSON();
        check(XYNetworking::responseConfiguration(fnd::Data::fromString(once)).toJSON() == once,
              "an answer written again reads back the same");
    }

    // The same bytes as each header a name can come from.
    net::HTTPResponse response;
    response.URL = "http://127.0.0.1:9/files/report.pdf";
    response.headerFields.push_back({"Content-Disposition", input});
    checkSavedName(downloadFileName(response.suggestedFilename()));
    net::HTTPResponse byURL;
    byURL.URL = "http://127.0.0.1:9/files/" + input;
    checkSavedName(downloadFileName(byURL.suggestedFilename()));
    checkSavedName(downloadFileName(input));
    const std::string suggested = response.suggestedFilename();
    check(suggested.find_first_of("/\\") == std::string::npos && suggested != "." && suggested != "..",
          "a suggested name is never a path");
    return 0;
}

}  // namespace dravo::fuzz
