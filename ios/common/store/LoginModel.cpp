/*
 * Creates, archives and restores the signed-in user. The archive class is registered once, both at
 * load time and on any explicit call. Decoding accepts only strings, so a field of another type in
 * an archive reads back as absent.
 */
#include "common/store/LoginModel.h"

#include <mutex>

#include "common/util/ETRegularUtil.h"

namespace dravo {

namespace {

// Turns an optional into the Value that ETRegularUtil::isEmptyString takes; absent becomes the
// empty Value.
fnd::Value textValue(const std::optional<std::string>& text) { return text ? fnd::Value(*text) : fnd::Value(); }

// Only text belongs in these fields; anything else in a stored archive reads as absent.
std::optional<std::string> textField(const fnd::KeyedUnarchiver& coder, const char* key) {
    fnd::Value value = coder.decodeObjectForKey(key);
    if (const std::string* text = value.asString()) return *text;
    return std::nullopt;
}

// Archives written before anyone asked for a model must still be readable.
const bool registeredAtLoad = (LoginModel::registerArchiveClass(), true);

}  // namespace

void LoginModel::registerArchiveClass() {
    // call_once makes the load-time registration and any later call register the class only once,
    // even across threads.
    static std::once_flag once;
    std::call_once(once, [] {
        fnd::KeyedUnarchiver::registerClass(kClassName, [] { return std::make_shared<LoginModel>(); });
    });
}

std::shared_ptr<LoginModel> LoginModel::getUserModelWithUserName(const std::optional<std::string>& userName,
                                                                 const std::optional<std::string>& userHead,
                                                                 const std::optional<std::string>& userToken,
                                                                 const std::optional<std::string>& parleId) {
    auto model = std::make_shared<LoginModel>();
    // A blank name such as "  " leaves userName absent instead of storing it.
    if (!ETRegularUtil::isEmptyString(textValue(userName))) model->userName = userName;
    if (!ETRegularUtil::isEmptyString(textValue(userHead))) model->userHead = userHead;
    model->userToken = userToken;
    model->parleId = parleId;
    return model;
}

void LoginModel::encodeWithCoder(fnd::KeyedArchiver& coder) const {
    // An absent property is simply not written, so it reads back absent.
    if (userName) coder.encodeObject(fnd::Value(*userName), "userName");
    if (userHead) coder.encodeObject(fnd::Value(*userHead), "userHead");
    if (userToken) coder.encodeObject(fnd::Value(*userToken), "userToken");
    if (parleId) coder.encodeObject(fnd::Value(*parleId), "parleId");
}

void LoginModel::initWithCoder(const fnd::KeyedUnarchiver& coder) {
    // Every field is assigned, so a key missing from the archive leaves that field absent.
    userName = textField(coder, "userName");
    userHead = textField(coder, "userHead");
    userToken = textField(coder, "userToken");
    parleId = textField(coder, "parleId");
}

}  // namespace dravo
