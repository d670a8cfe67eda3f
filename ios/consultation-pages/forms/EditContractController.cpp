/*
 * Defines the drafting form's Kind: ctype "1", "create" requests, its success tag and its own
 * draft keys.
 */
#include "consultation-pages/forms/EditContractController.h"

namespace dravo {

const ContractRequestController::Kind EditContractController::kKind{
    "起草合同",
    "1",
    {"create", "合同起草中...", "合同起草申请成功", kSuccessTag, "合同起草申请失败", "合同起草失败"},
    "EDITCONTRACT",
    "EDITREMARKS"};

}  // namespace dravo
