/*
 * Defines the review form's Kind: ctype "3", "create" requests, its success tag and its own draft
 * keys.
 */
#include "consultation-pages/forms/DraftContractController.h"

namespace dravo {

const ContractRequestController::Kind DraftContractController::kKind{
    "审查合同",
    "3",
    {"create", "合同审核中...", "合同审查申请成功", kSuccessTag, "合同审核申请失败", "合同审核失败"},
    "DRAFTCONTRACT",
    "DRAFTREMARKS"};

}  // namespace dravo
