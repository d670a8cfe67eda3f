#include "chat-kit/bundle/ParleKitBundle.h"

#include <memory>
#include <mutex>

#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Singletons.h"
#include "ui/Image.h"

namespace dravo {

namespace {

// The kit's table, read and parsed once for the main bundle and the locale it
// was read in. Kit texts are asked for on every row, from the main queue and
// from the screens' own queues, so the table is shared under a lock; a change
// of locale or of main bundle reads it again.
struct KitStrings {
    std::mutex lock;
    std::string mainPath;
    std::string locale;
    std::shared_ptr<const fnd::Dictionary> table;  // null until read
};

std::shared_ptr<const fnd::Dictionary> kitTable() {
    static fnd::Shared<KitStrings> shared;
    auto strings = shared.ptr();
    const std::string mainPath = fnd::Bundle::mainBundle().bundlePath();
    const std::string locale = fnd::Locale::currentLocale();
    {
        std::lock_guard<std::mutex> guard(strings->lock);
        if (strings->table && strings->mainPath == mainPath && strings->locale == locale) return strings->table;
    }
    auto path = fnd::Bundle(mainPath).pathForResource(ParleKitBundle::kName, ParleKitBundle::kType);
    auto bundle = path ? fnd::Bundle::bundleWithPath(*path) : std::nullopt;
    auto table = std::make_shared<const fnd::Dictionary>(bundle ? bundle->localizedStringTable() : fnd::Dictionary{});
    std::lock_guard<std::mutex> guard(strings->lock);
    strings->mainPath = mainPath;
    strings->locale = locale;
    strings->table = table;
    return table;
}

}  // namespace

std::string ParleKitBundle::localizedString(const std::string& key) {
    auto table = kitTable();
    auto it = table->find(key);
    return it == table->end() ? std::string() : it->second.stringValue();
}

std::shared_ptr<ui::Image> ParleKitBundle::imageNamed(const std::string& name) {
    return ui::Image::imageNamed(std::string(kName) + "." + kType + "/" + name);
}

}  // namespace dravo
