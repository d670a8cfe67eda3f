/*
 * Maps the server's `plugarray` into ServiceListModel records through one key-to-field table.
 */
#include "consultation-pages/services/ServiceListModel.h"

#include "services/JsonObjectMapper.h"

namespace dravo {

std::vector<std::shared_ptr<ServiceListModel>> ServiceListModel::getServiceModel(const fnd::Value& plugarray) {
    // The mapper is built on the first call only and reused after that. `mprice` is kept as a raw
    // Value because the server sends either a number or a text.
    static const auto mapper = [] {
        svc::JsonObjectMapper<ServiceListModel> m;
        m.string("title", &ServiceListModel::title)
            .string("infourl", &ServiceListModel::infourl)
            .string("pid", &ServiceListModel::pid)
            .string("sname", &ServiceListModel::sname)
            .value("mprice", &ServiceListModel::mprice)
            .string("intr", &ServiceListModel::intr);
        return m;
    }();
    return mapper.objectArrayWithKeyValuesArray(plugarray);
}

}  // namespace dravo
