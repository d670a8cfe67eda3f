#pragma once
// The banner of one service on the service page. Its size follows the screen
// mode of the phone, as the artwork was made for each; the row is the banner
// plus its 10 pt top margin.
#include <memory>
#include <string>

#include "common/base/BaseCell.h"
#include "consultation-pages/services/ServiceListModel.h"
#include "ui/ImageView.h"

namespace dravo {

class ServiceCell : public BaseCell {
public:
    UI_CLASS("ServiceCell", BaseCell)

    // The banner's size for the main screen's current mode.
    static ui::Size bannerSize();

    static std::shared_ptr<ServiceCell> initWithStyle(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    using BaseCell::BaseCell;

    // Shows a ServiceListModel's banner from its `title` URL (other values show nothing).
    void setContent(const fnd::Value& content) override;
    void setContent(const std::shared_ptr<ServiceListModel>& model);

    std::shared_ptr<ui::ImageView> bannerImage() const { return bannerImage_; }

private:
    void build();

    std::shared_ptr<ui::ImageView> bannerImage_;
};

}  // namespace dravo
