#pragma once
// The chat kit's resource bundle "ParlekitResource.bundle" inside the main
// bundle: its texts, looked up by key in the default table with an empty
// default value.
#include <memory>
#include <string>

namespace ui {
class Image;
}

namespace dravo {

class ParleKitBundle {
public:
    static constexpr const char* kName = "ParlekitResource";
    static constexpr const char* kType = "bundle";

    // The kit's text for the key; empty when the bundle or the key is missing.
    static std::string localizedString(const std::string& key);
    // The kit's image of that name, from inside the bundle.
    static std::shared_ptr<ui::Image> imageNamed(const std::string& name);
};

}  // namespace dravo
