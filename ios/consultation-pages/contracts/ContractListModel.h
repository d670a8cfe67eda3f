#pragma once
// One contract or contract request of the client, as the API server lists it
// under "contractarray". The server sends "ctype" and "cstatus" as numbers,
// but older answers carried them as strings, so both are kept as they came
// and read by their decimal text.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/base/BaseModel.h"
#include "foundation/Value.h"

namespace dravo {

class ContractListModel : public BaseModel {
public:
    std::string className() const override { return "ContractListModel"; }

    // What one page of the list may bring. A page is a handful of records; an
    // answer longer than kMaxAnswerBytes, or with more than kMaxRecordsPerPage
    // records, is refused whole rather than read and mapped, since each byte
    // of it ("{},") could become a record of far more memory.
    static constexpr long long kMaxAnswerBytes = 256 * 1024;
    static constexpr std::size_t kMaxRecordsPerPage = 100;

    // One record per object of the array, in order; other elements are
    // skipped and anything but an array gives none.
    static std::vector<std::shared_ptr<ContractListModel>> getContractModel(const fnd::Value& contractarray);

    std::string cid;
    std::string cname;
    fnd::Value ctype;    // 1 drafting, 2 modification, 3 review request; else a finished contract
    fnd::Value cstatus;  // 0 in progress; anything else done
    std::string curl;    // the document
    std::string remark;
    std::string date;    // "yyyy-MM-ddTHH:mm:ss" from the server; the cell rewrites it for display
};

}  // namespace dravo
