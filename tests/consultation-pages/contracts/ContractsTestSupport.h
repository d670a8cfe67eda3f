#pragma once
// Shared pieces of the contract page's tests: a screen that records what the
// card and the bar tell it, and a record from its JSON.
#include <memory>
#include <string>
#include <vector>

#include "consultation-pages/contracts/ContractCell.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "consultation-pages/contracts/ContractView.h"
#include "foundation/Object.h"

namespace dravo::test {

// Stands where the conversation screen and the room stand.
class ContractPageListener : public fnd::Object, public ContractCellDelegate, public ContractViewDelegate {
public:
    struct CellPress {
        std::string title;
        std::shared_ptr<ContractListModel> record;
    };
    void ContractCellButtonClick(ui::Button& button, const std::shared_ptr<ContractListModel>& dic) override {
        cellPresses.push_back({button.currentTitle().value_or(""), dic});
    }
    void contractButtonClick(ui::Button& button) override { barTags.push_back(button.tag()); }

    std::vector<CellPress> cellPresses;
    std::vector<long> barTags;
};

inline std::shared_ptr<ContractListModel> contractRecord(const fnd::Dictionary& json) {
    auto records = ContractListModel::getContractModel(fnd::Array{json});
    return records.empty() ? nullptr : records.front();
}

}  // namespace dravo::test
