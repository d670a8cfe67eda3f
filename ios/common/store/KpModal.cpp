/*
 * Builds chat-user records from three strings or from a JSON array through a field mapper.
 */
#include "common/store/KpModal.h"

#include <utility>

#include "services/JsonObjectMapper.h"

namespace dravo {

std::shared_ptr<KpModal> KpModal::modalWith(std::string eid, std::string nick, std::string headurl) {
    // The strings are moved in, so the caller's values are not copied again.
    auto modal = std::make_shared<KpModal>();
    modal->eid_ = std::move(eid);
    modal->nick_ = std::move(nick);
    modal->headurl_ = std::move(headurl);
    return modal;
}

std::vector<std::shared_ptr<KpModal>> KpModal::getParleModel(const fnd::Value& json) {
    // The JSON keys are the property names: no key mapping.
    static const auto mapper = svc::JsonObjectMapper<KpModal>()
                                   .string("eid", &KpModal::eid_)
                                   .string("nick", &KpModal::nick_)
                                   .string("headurl", &KpModal::headurl_);
    // The static mapper is built on the first call and reused by every later call.
    return mapper.objectArrayWithKeyValuesArray(json);
}

}  // namespace dravo
