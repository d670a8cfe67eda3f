#pragma once
// Bundles of resources (NSBundle): the main bundle is the app's resource folder
// (ios/resources in the source tree unless set), and named bundles are folders
// inside it ("ParlekitResource.bundle"). String tables use the ".strings" format
// ("key" = "value";) in <lang>.lproj folders or the bundle's root; Info values
// come from the bundle's "Info.json".
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace fnd {

class Bundle {
public:
    static Bundle& mainBundle();
    static void setMainBundlePath(const std::string& path);
    // A bundle at a path, or nothing when the folder does not exist.
    static std::optional<Bundle> bundleWithPath(const std::string& path);

    explicit Bundle(std::string path);
    const std::string& bundlePath() const { return path_; }

    // "<bundle>/<dir>/<name>.<type>" when the file exists. `name` may carry the type ("a.png").
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                               const std::string& directory = {}) const;
    // The string for key in table ("Localizable" when empty). A missing key gives
    // `value` when not empty, else the key itself, as the platform does; use
    // localizedStringOrEmpty for an empty default.
    std::string localizedStringForKey(const std::string& key, const std::string& value = {},
                                      const std::string& table = {}) const;
    std::string localizedStringOrEmpty(const std::string& key, const std::string& table = {}) const;
    // The whole table the two above read from (read from its file at each call),
    // for a caller that keeps it.
    Dictionary localizedStringTable(const std::string& table = {}) const;
    Value objectForInfoDictionaryKey(const std::string& key) const;
    // The language the bundle was made in ("CFBundleDevelopmentRegion"); empty when it names none.
    std::string developmentRegion() const;

private:
    std::string path_;
};

// Parses the ".strings" format: "key" = "value"; with \" \\ \n \t \U1234 escapes,
// // and /* */ comments. Malformed lines are skipped.
Dictionary parseStringsFile(const std::string& text);

}  // namespace fnd
