#pragma once
// An Alipay account-authorisation request and its authorisation string.
#include <optional>
#include <string>

#include "foundation/Object.h"

namespace dravo {

class APAuthV2Info : public fnd::Object {
public:
    std::string className() const override { return "APAuthV2Info"; }

    std::optional<std::string> apiName;
    std::optional<std::string> appName;
    std::optional<std::string> appID;
    std::optional<std::string> bizType;
    std::optional<std::string> pid;
    std::optional<std::string> productID;
    std::optional<std::string> scope;
    std::optional<std::string> targetID;
    std::optional<std::string> authType;
    std::optional<std::string> signDate;
    std::optional<std::string> service;

    // The authorisation string; nothing unless appID and pid are 16 characters each.
    std::optional<std::string> description() const;
};

}  // namespace dravo
