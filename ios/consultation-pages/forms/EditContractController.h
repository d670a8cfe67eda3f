#pragma once
// The contract drafting request ("我要写合同"): a new contract for the lawyers
// to write.
#include <string>

#include "consultation-pages/forms/ContractRequestController.h"

namespace dravo {

class EditContractController : public ContractRequestController {
public:
    UI_CLASS("EditContractController", ContractRequestController)

    static constexpr long kSuccessTag = 8002;
    static const Kind kKind;

    EditContractController() : ContractRequestController(kKind) {}

    void EditContractWithRemark(const std::string& remark, const std::string& sid, const std::string& cname) {
        sendRequest(remark, sid, cname);
    }
};

}  // namespace dravo
