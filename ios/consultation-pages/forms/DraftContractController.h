#pragma once
// The contract review request ("我要审合同"): the client's own contract for the
// lawyers to review.
#include <string>

#include "consultation-pages/forms/ContractRequestController.h"

namespace dravo {

class DraftContractController : public ContractRequestController {
public:
    UI_CLASS("DraftContractController", ContractRequestController)

    static constexpr long kSuccessTag = 8003;
    static const Kind kKind;

    DraftContractController() : ContractRequestController(kKind) {}

    void DraftContractWithRemark(const std::string& remark, const std::string& sid, const std::string& cname) {
        sendRequest(remark, sid, cname);
    }
};

}  // namespace dravo
