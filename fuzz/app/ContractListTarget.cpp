// The contract and service list answers through their models and the contract
// card: one record per object of the list, each property as the answer gave it
// (a number as its text, null as empty); the card shows the record's status,
// name and time, the same again when the row is reused, within its fixed row.
#include <cmath>
#include <set>
#include <string>

#include "FuzzTarget.h"
#include "common/networking/XYNetworking.h"
#include "consultation-pages/contracts/ContractCell.h"
#include "consultation-pages/services/ServiceListModel.h"

namespace dravo::fuzz {

namespace {

// What a text property holds after mapping `value` over `before`.
std::string mapped(const fnd::Value& value, const std::string& before) {
    // An absent key keeps `before`, null clears it, a string is taken as is, and a number becomes
    // its description text. Any other kind, such as an array or object, also keeps `before`.
    if (value.isAbsent()) return before;
    if (value.isNil()) return {};
    if (const auto* s = value.asString()) return *s;
    if (value.isNumber()) return value.description();
    return before;
}

// Only dictionary elements count. A non-array gives 0, so a missing or wrong-typed list must yield
// no records.
std::size_t objectsIn(const fnd::Value& list) {
    std::size_t n = 0;
    if (const auto* items = list.asArray())
        for (const auto& item : *items) n += item.isDictionary();
    return n;
}

// Returns the record-th dictionary, skipping other elements so that index i lines up with
// records[i]. With record 0, the post-decrement matches the first dictionary. It is reached only
// when records exist, which implies the list is an array.
const fnd::Value& itemAt(const fnd::Value& list, std::size_t record) {
    for (const auto& item : *list.asArray())
        if (item.isDictionary() && record-- == 0) return item;
    return list;
}

bool finite(const ui::Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

struct Shown {
    std::string badge, name, time, middle;
    bool operator==(const Shown&) const = default;
};

// The download button may have no title, which counts as empty.
Shown shown(const ContractCell& cell) {
    return {cell.cstatusLabel()->text(), cell.cnameLabel()->text(), cell.timeLabel()->text(),
            cell.downloadButton()->currentTitle().value_or("")};
}

}  // namespace

int contractList(const std::uint8_t* data, std::size_t size) {
    const fnd::Value json = XYNetworking::responseConfiguration(fnd::Data(std::vector<std::uint8_t>(data, data + size)));
    const fnd::Value& answer = json["returnObject"];
    // A top-level array stands for both lists. Otherwise each list is taken from its own key under
    // returnObject.
    const fnd::Value& contracts = json.isArray() ? json : answer["contractarray"];
    const fnd::Value& services = json.isArray() ? json : answer["plugarray"];

    const auto records = ContractListModel::getContractModel(contracts);
    check(records.size() == objectsIn(contracts), "one contract record per object of the list");
    const auto plugs = ServiceListModel::getServiceModel(services);
    check(plugs.size() == objectsIn(services), "one service record per object of the list");
    for (std::size_t i = 0; i < plugs.size(); ++i) {
        const fnd::Value& item = itemAt(services, i);
        check(plugs[i]->title == mapped(item["title"], "") && plugs[i]->pid == mapped(item["pid"], "") &&
                  plugs[i]->sname == mapped(item["sname"], "") && plugs[i]->intr == mapped(item["intr"], ""),
              "a service record holds the answer's texts");
    }

    static const std::set<std::string> badges{"起草中", "已起草", "审核中", "已审核", "修改中", "已完成"};
    // At most 8 records get cells, which bounds the work per input.
    for (std::size_t i = 0; i < records.size() && i < 8; ++i) {
        const fnd::Value& item = itemAt(contracts, i);
        const auto& record = records[i];
        check(record->cid == mapped(item["cid"], "") && record->cname == mapped(item["cname"], "") &&
                  record->date == mapped(item["date"], "") && record->curl == mapped(item["curl"], ""),
              "a contract record holds the answer's texts");
        auto cell = ContractCell::initWithStyle(ui::TableViewCellStyle::Default, "contract");
        cell->setContent(record);
        const Shown first = shown(*cell);
        check(badges.count(first.badge) == 1, "the card shows one of the statuses");
        // An empty name or time is accepted, so the card may leave a label blank.
        check(first.name.empty() || first.name == record->cname, "the card shows the contract's name");
        check(first.time.empty() || first.time == "预计完成时间 2个工作日" || first.time == "最后修改时间 " + record->date,
              "the card shows the expected or the last change's time");
        // Checked after setContent, because filling the card rewrites the record's date in place.
        // The text comparison above therefore had to run first.
        check(record->date.find('T') == std::string::npos, "the card rewrites the server's date for display");
        for (const auto& s : {first.badge, first.name, first.time, first.middle})
            check(isValidUtf8(s), "the card shows valid text");
        // A second card is filled from the record that was already rewritten. It must match, so
        // the date rewrite has to be stable when applied twice.
        auto reused = ContractCell::initWithStyle(ui::TableViewCellStyle::Default, "contract");
        reused->setContent(record);
        check(shown(*reused) == first, "a reused card shows the same");
        // The background and both text labels need finite frames whose bottom edge stays within
        // kRowHeight.
        for (const auto& view : {cell->backView(), std::static_pointer_cast<ui::View>(cell->cnameLabel()),
                                 std::static_pointer_cast<ui::View>(cell->timeLabel())})
            check(finite(view->frame()) && view->frame().maxY() <= ContractCell::kRowHeight, "the card fits its row");
    }
    return 0;
}

}  // namespace dravo::fuzz
