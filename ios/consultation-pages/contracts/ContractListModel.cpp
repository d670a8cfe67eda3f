/*
 * Maps the server's "contractarray" value into contract records through one field mapper that is
 * built on the first call and then shared by every later call.
 */
#include "consultation-pages/contracts/ContractListModel.h"

#include "services/JsonObjectMapper.h"

namespace dravo {

std::vector<std::shared_ptr<ContractListModel>> ContractListModel::getContractModel(const fnd::Value& contractarray) {
    // A function-local static, so the key table is built once; "ctype" and "cstatus" go through
    // value() to match the fnd::Value fields that keep them as they came.
    static const auto mapper = [] {
        svc::JsonObjectMapper<ContractListModel> m;
        m.string("cid", &ContractListModel::cid)
            .string("cname", &ContractListModel::cname)
            .value("ctype", &ContractListModel::ctype)
            .value("cstatus", &ContractListModel::cstatus)
            .string("curl", &ContractListModel::curl)
            .string("remark", &ContractListModel::remark)
            .string("date", &ContractListModel::date);
        return m;
    }();
    return mapper.objectArrayWithKeyValuesArray(contractarray);
}

}  // namespace dravo
