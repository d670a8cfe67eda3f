#pragma once
// One row of the local chat-user table: an IM account id with the nickname and
// avatar URL shown for it. A field that is missing reads as the empty string.
#include <memory>
#include <string>
#include <vector>

#include "common/base/BaseModel.h"
#include "foundation/Value.h"

namespace dravo {

class KpModal : public BaseModel {
public:
    std::string className() const override { return "KpModal"; }

    static std::shared_ptr<KpModal> modalWith(std::string eid, std::string nick, std::string headurl);
    // One record per dictionary of the JSON array, filled from its "eid", "nick"
    // and "headurl" keys; elements that are not dictionaries are skipped.
    static std::vector<std::shared_ptr<KpModal>> getParleModel(const fnd::Value& json);

    const std::string& eid() const { return eid_; }
    void setEid(std::string v) { eid_ = std::move(v); }
    const std::string& nick() const { return nick_; }
    void setNick(std::string v) { nick_ = std::move(v); }
    const std::string& headurl() const { return headurl_; }
    void setHeadurl(std::string v) { headurl_ = std::move(v); }

private:
    std::string eid_;
    std::string nick_;
    std::string headurl_;
};

}  // namespace dravo
