// The user defaults file as the next start finds it: whatever it reads is kept
// through the next write and read.
#include "FuzzTarget.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/TaggedValue.h"
#include "foundation/UserDefaults.h"

namespace dravo::fuzz {

int userDefaults(const std::uint8_t* data, std::size_t size) {
    fnd::Singletons::resetAll();
    const std::string path = fnd::UserDefaults::standardUserDefaults().filePath();
    fnd::Singletons::resetAll();
    check(fnd::files::write(path, std::string(text(data, size)), 0600), "the test writes the defaults file");
    const fnd::Dictionary read = fnd::UserDefaults::standardUserDefaults().dictionaryRepresentation();
    check(fnd::UserDefaults::standardUserDefaults().synchronize(), "defaults are written");
    fnd::Singletons::resetAll();
    const fnd::Dictionary again = fnd::UserDefaults::standardUserDefaults().dictionaryRepresentation();
    check(fnd::tagged::encode(fnd::Value(again)) == fnd::tagged::encode(fnd::Value(read)),
          "what the defaults read survives the next write and start");
    fnd::Singletons::resetAll();
    return 0;
}

}  // namespace dravo::fuzz
