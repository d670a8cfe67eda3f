#pragma once
// The signed-in user as the script hands it over at sign-in. Kept as a keyed
// archive in user defaults (ETUIUtil::setLoginModel / getLoginModel); its
// presence means the user is signed in natively. The token and the IM id are
// credentials: never log them.
#include <memory>
#include <optional>
#include <string>

#include "common/base/BaseModel.h"
#include "foundation/KeyedArchiver.h"

namespace dravo {

class LoginModel : public BaseModel, public fnd::Coding {
public:
    static constexpr const char* kClassName = "LoginModel";

    std::string className() const override { return kClassName; }

    // A new model. The name and the head are set only when not empty (blank
    // text counts as empty), so a blank one stays absent; the token and the IM
    // id are taken as given.
    static std::shared_ptr<LoginModel> getUserModelWithUserName(const std::optional<std::string>& userName,
                                                               const std::optional<std::string>& userHead,
                                                               const std::optional<std::string>& userToken,
                                                               const std::optional<std::string>& parleId);

    // Archive keys "userName", "userHead", "userToken", "parleId", each a string.
    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(fnd::KeyedArchiver& coder) const override;
    void initWithCoder(const fnd::KeyedUnarchiver& coder) override;

    // Makes archives that name this class readable; safe to call any number of
    // times from any thread.
    static void registerArchiveClass();

    std::optional<std::string> userName;   // display name and chat nickname
    std::optional<std::string> userHead;   // avatar URL
    std::optional<std::string> userToken;  // the API token ("tok")
    std::optional<std::string> parleId;    // IM account name, also its password
};

}  // namespace dravo
