/*
 * Implements the customer-service chat screen and the kit that opens it. startPage records its
 * arguments, builds a controller holding the settings and page callback, and pushes it on the
 * caller's navigation controller or presents it from the caller. When its view loads, the
 * controller builds a blue top bar with a back button and title and reports ChatLoaded. close()
 * undoes whichever of push or present applies, then reports Closed.
 */
#include "services/CustomerServiceKit.h"

#include "foundation/Singletons.h"
#include "services/CallRecord.h"
#include "ui/NavigationController.h"

namespace svc {

namespace {

// Colors are recorded as [red, green, blue, alpha]; an unset color records as a
// default-constructed Value, so the key is still present.
fnd::Value colorRecord(const std::optional<ui::Color>& c) {
    if (!c) return {};
    return fnd::Array{c->red, c->green, c->blue, c->alpha};
}

}  // namespace

CustomerServiceChatController::CustomerServiceChatController(CustomerServiceSettings settings,
                                                             CustomerServicePageBlock pageBlock)
    : settings_(std::move(settings)), pageBlock_(std::move(pageBlock)) {}

void CustomerServiceChatController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("在线客服");
    auto root = view();
    root->setBackgroundColor(ui::Color::whiteColor());
    // The bar spans the root view's current width and is 64 high; the title fills the space
    // between two 64-wide margins, so a 375-wide root gives a 247-wide label at x 64.
    topView_ = std::make_shared<ui::View>(ui::Rect{0, 0, root->frame().size.width, 64});
    topView_->setBackgroundColor(ui::Color::fromHex(0x3D9BE9));
    backButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    backButton_->setFrame(ui::Rect{0, 20, 64, 44});
    backButton_->setTitle(std::string("返回"), ui::ControlState::Normal);
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{64, 20, root->frame().size.width - 128, 44});
    titleLabel_->setText(title());
    topView_->addSubview(backButton_);
    topView_->addSubview(titleLabel_);
    root->addSubview(topView_);
    if (pageBlock_) pageBlock_(sharedSelf<CustomerServiceChatController>(), CustomerServicePageType::ChatLoaded);
}

void CustomerServiceChatController::close() {
    CallRecord::shared().add("CustomerServiceKit", "close");
    auto self = sharedSelf<CustomerServiceChatController>();
    // Pops only when this screen is on top of its navigation stack, otherwise dismisses if it was
    // presented; if neither holds nothing moves, yet Closed is still reported.
    if (auto nav = navigationController(); nav && nav->topViewController() == self) {
        nav->popViewControllerAnimated(true);
    } else if (presentingViewController()) {
        dismissViewControllerAnimated(true);
    }
    if (pageBlock_) pageBlock_(self, CustomerServicePageType::Closed);
}

CustomerServiceKit& CustomerServiceKit::sharedInstance() {
    static fnd::Shared<CustomerServiceKit> instance;
    return instance.get();
}

std::shared_ptr<CustomerServiceChatController> CustomerServiceKit::startPage(
    const std::shared_ptr<ui::ViewController>& from, const CustomerServiceSettings& settings,
    CustomerServicePageBlock pageBlock, CustomerServiceLinkBlock messageLinkClick) {
    const auto& i = settings.info;
    // The callbacks are recorded only by presence, as "pageBlock" or "linkBlock" versus "(null)";
    // the link callback is not kept beyond this record.
    CallRecord::shared().add(
        "CustomerServiceKit", "startPage",
        {objectName(from),
         fnd::Dictionary{{"enterpriseKey", i.enterpriseKey},
                         {"userId", i.userId},
                         {"nickName", i.nickName},
                         {"rightChatColor", colorRecord(settings.rightChatColor)},
                         {"rightChatTextColor", colorRecord(settings.rightChatTextColor)},
                         {"isShowSkillSet", settings.isShowSkillSet},
                         {"skillSetId", settings.skillSetId},
                         {"isKeepSession", settings.isKeepSession},
                         {"isShowEvaluation", settings.isShowEvaluation}},
         pageBlock ? "pageBlock" : "(null)", messageLinkClick ? "linkBlock" : "(null)"});
    auto chat = std::make_shared<CustomerServiceChatController>(settings, std::move(pageBlock));
    // Without a caller controller the screen is returned unshown, though the call is still
    // recorded.
    if (!from) return chat;
    if (auto nav = from->navigationController())
        nav->pushViewController(chat, true);
    else
        from->presentViewController(chat, true);
    return chat;
}

}  // namespace svc
