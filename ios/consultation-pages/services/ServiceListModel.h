#pragma once
// One legal service on offer in the consultation room, as the API server lists
// it under "plugarray". `title` is the URL of its banner; `pid` names it in the
// detail page's address. The other fields are carried as they came.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "common/base/BaseModel.h"
#include "foundation/Value.h"

namespace dravo {

class ServiceListModel : public BaseModel {
public:
    std::string className() const override { return "ServiceListModel"; }

    // What the list may bring. A service offers a handful of services; an
    // answer longer than kMaxAnswerBytes, or with more than kMaxRecords
    // records, is refused whole rather than read and mapped, since each byte
    // of it ("{},") could become a record of far more memory.
    static constexpr long long kMaxAnswerBytes = 256 * 1024;
    static constexpr std::size_t kMaxRecords = 100;

    // One record per object of the array, in order; other elements are
    // skipped and anything but an array gives none.
    static std::vector<std::shared_ptr<ServiceListModel>> getServiceModel(const fnd::Value& plugarray);

    std::string title;
    std::string infourl;
    std::string pid;      // a number from the server reads as its text
    std::string sname;
    fnd::Value mprice;    // the price, a number or a text as the server sends it
    std::string intr;
};

}  // namespace dravo
