#pragma once
// The receiver of WeChat's responses and requests that the app hands to the
// WeChat library. One shared instance, made on first use.
#include <memory>

#include "foundation/Object.h"
#include "services/WeChatApi.h"

namespace dravo {

class WXApiManager : public fnd::Object, public svc::WXApiDelegate {
public:
    static WXApiManager& sharedManager();
    static std::shared_ptr<WXApiManager> sharedManagerPtr();

    std::string className() const override { return "WXApiManager"; }
};

}  // namespace dravo
