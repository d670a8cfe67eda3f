// The login persistence of ETUIUtil: the signed-in user as a keyed archive
// under one user-defaults key.
#include "common/util/ETUIUtil.h"
#include "common/store/LoginModel.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/UserDefaults.h"

namespace dravo {

namespace {
// The one user-defaults key that all four methods read, write or remove, so only a single login
// record is ever stored.
constexpr const char* kLoginUserKey = "loginUser";
}  // namespace

// A null model clears the key instead of storing anything, so a later getLoginModel returns
// nullptr.
void ETUIUtil::setLoginModel(const std::shared_ptr<LoginModel>& model) {
    if (!model) {
        removeLoginModel();
        return;
    }
    fnd::UserDefaults::standardUserDefaults().setObject(fnd::KeyedArchiver::archivedDataWithRootObject(*model),
                                                        kLoginUserKey);
}

std::shared_ptr<LoginModel> ETUIUtil::getLoginModel() {
    // Registration runs on every read, before anything is unarchived.
    LoginModel::registerArchiveClass();
    auto data = fnd::UserDefaults::standardUserDefaults().dataForKey(kLoginUserKey);
    // No stored data (never set, or removed) gives nullptr without unarchiving.
    if (!data) return nullptr;
    return fnd::KeyedUnarchiver::unarchive<LoginModel>(*data);
}

// Each call reads the defaults and unarchives again; signed in means the result is not null.
bool ETUIUtil::isOrLogin() { return getLoginModel() != nullptr; }

void ETUIUtil::removeLoginModel() { fnd::UserDefaults::standardUserDefaults().removeObjectForKey(kLoginUserKey); }

}  // namespace dravo
