// The conversation screen's contract actions: what a contract card's buttons
// do, the cancel request, opening a contract document, and the screen's
// one-button alerts. The screen only shows the alerts; the room that is built
// on it answers them.
#include <string_view>

#include "common/hud/Wispbox.h"
#include "common/hud/WispboxAdd.h"
#include "common/networking/CCDownLoad.h"
#include "common/networking/OrderedDictionary.h"
#include "common/networking/XYNetworking.h"
#include "common/config/AppConfig.h"
#include "common/store/LoginModel.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETUIUtil.h"
#include "chat-screens/conversation/ParleMessageViewController.h"
#include "consultation-pages/contracts/WordController.h"
#include "consultation-pages/forms/ModifyContractController.h"
#include "foundation/URL.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"

namespace dravo {
namespace {

constexpr const char* kNoNetwork = "网络不给力";

// Every alert in this file is built here; leaving others empty gives an alert whose only button is
// the cancel title.
std::shared_ptr<ui::AlertView> makeAlert(const std::optional<std::string>& title, const std::string& message,
                                         std::weak_ptr<ui::AlertViewDelegate> delegate, const std::string& cancel,
                                         std::vector<std::string> others = {}) {
    return std::make_shared<ui::AlertView>(title, message, std::move(delegate), cancel, std::move(others));
}

}  // namespace

// ---- Contract cards

void ParleMessageViewController::ContractCellButtonClick(ui::Button& button,
                                                         const std::shared_ptr<ContractListModel>& dic) {
    // Kept on the screen whichever title was tapped, even one that matches none of the actions
    // below.
    contractModel_ = dic;
    // The button's title alone picks the action, so a button with no title does nothing. The
    // checks are separate ifs, but the titles differ, so at most one branch runs.
    const std::string title = button.currentTitle().value_or("");
    auto self = sharedSelf<ParleMessageViewController>();

    if (title == "我要修改") {
        auto form = std::make_shared<ModifyContractController>();
        form->contractModel = dic;
        if (auto navigation = navigationController()) navigation->pushViewController(form, true);
    }
    if (title == "邮件转发") {
        // The screen answers this alert through a weak delegate, and the tag tells this answer
        // apart from the cancel confirmation's.
        auto alert = makeAlert("提示", "该合同将被发送至以下邮箱地址", self, "取消", {"发送"});
        // The text field takes the address the contract is sent to.
        alert->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
        alert->setTag(kMailContractTag);
        alert->show();
    }
    // A card with no model passes an empty URL, which lookContractWord turns away.
    if (title == "查看") lookContractWord(dic ? dic->curl : std::string());
    // Three card states share one confirmation, told apart from others only by kCancelContractTag.
    if (title == "取消起草" || title == "取消修改" || title == "取消审核") {
        auto alert = makeAlert("提示", "是否确认取消?", self, "取消", {"确认"});
        alert->setTag(kCancelContractTag);
        alert->show();
    }
}

// ---- Cancelling

void ParleMessageViewController::delegateContractStatus(const std::string& cid) {
    OrderedDictionary params;
    // An empty cid is left out of the request rather than sent as an empty value.
    if (!ETRegularUtil::isEmptyString(cid)) params.setObject(cid, "cid");

    auto login = ETUIUtil::getLoginModel();
    // Without a logged-in token no request is made and no alert appears.
    if (!login || !login->userToken || ETRegularUtil::isEmptyString(*login->userToken)) return;
    // The token is the client's secret and may hold any character: it must not
    // end the query or add items to it.
    const std::string path =
        "service/contractmanage.aspx?type=cancel&tok=" + fnd::URL::percentEncodeQueryValue(*login->userToken);

    auto weak = weakSelf<ParleMessageViewController>();
    XYNetworking::POST(
        path, AppConfig::shared().get(config::ApiBase), params,
        [weak](const fnd::Value& json) {
            auto self = weak.lock();
            if (!self) return;
            // Only an isError that reads "0" is success; any other value counts as a failure.
            if (json["isError"].description() == "0") {
                // The tag lets the delegate treat a finished cancel differently from the plain
                // error alerts.
                self->showAlert(std::string("取消成功"), kCancelledTag);
                return;
            }
            const fnd::Value& message = json["errormessage"];
            // An empty or missing errormessage falls back to the no-network text.
            self->showAlert(ETRegularUtil::isEmptyString(message) ? std::string(kNoNetwork) : message.description());
        },
        [weak](const fnd::Error&) {
            // A transport failure shows the same text as an error reply without a message.
            if (auto self = weak.lock()) self->showAlert(std::string(kNoNetwork));
        });
}

// ---- Contract documents

void ParleMessageViewController::lookContractWord(const std::string& url) {
    // With no downloader or no URL it returns before showing a HUD or taking a request number.
    if (!down_ || url.empty()) return;
    // CCDownLoad only swaps the task it holds: the older download would still
    // arrive and push a second viewer over the one the user asked for last.
    if (auto older = down_->sessionTask();
        older && (older->state() == net::Task::State::Running || older->state() == net::Task::State::Suspended))
        down_->cancel();
    // Each call takes a new number, and only a download whose number is still current when it
    // lands pushes a viewer. For example, tap A (1), then B (2): if A's file arrives afterwards, 1
    // != 2 and it is dropped.
    const unsigned long request = ++documentRequest_;

    // Without its table the HUD would go over the whole window.
    std::weak_ptr<Wispbox> weakHud;
    // When contractList gives nothing, weakHud stays empty and hideHud does nothing.
    if (auto table = contractList()) weakHud = WispboxAdd::showMessag("加载中", table);
    // Both completion handlers call this before any other check, so the HUD goes away even for a
    // stale request or a released screen.
    auto hideHud = [weakHud] {
        if (auto shown = weakHud.lock()) shown->hide(true);
    };

    auto weak = weakSelf<ParleMessageViewController>();
    down_->downLoadWithUrl(
        url, nullptr,
        [weak, hideHud, request](const fnd::Data&, const fnd::URL& fileURL) {
            hideHud();
            auto self = weak.lock();
            if (!self || request != self->documentRequest_) return;
            auto viewer = std::make_shared<WordController>();
            viewer->setPath(fileURL);
            if (auto navigation = self->navigationController()) navigation->pushViewController(viewer, true);
        },
        [hideHud](const std::optional<net::HTTPResponse>&, const fnd::Error&) { hideHud(); });
    // Called after both handlers are attached, so no completion can be missed.
    down_->resume();
}

// ---- Alerts

void ParleMessageViewController::showAlert(const std::string& message, std::weak_ptr<ui::AlertViewDelegate> delegate) {
    makeAlert(std::nullopt, message, std::move(delegate), "我知道了")->show();
}

void ParleMessageViewController::showAlert(const std::string& message) {
    // The screen becomes the delegate, held weakly, so an alert that outlives the screen answers
    // no one.
    showAlert(message, std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<ParleMessageViewController>()));
}

void ParleMessageViewController::showAlert(const std::string& message, std::weak_ptr<ui::AlertViewDelegate> delegate,
                                           long tag) {
    auto alert = makeAlert(std::nullopt, message, std::move(delegate), "我知道了");
    // Without a tag the delegate could not tell this alert from the screen's other alerts.
    alert->setTag(tag);
    alert->show();
}

void ParleMessageViewController::showAlert(const std::string& message, long tag) {
    showAlert(message, std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<ParleMessageViewController>()), tag);
}

}  // namespace dravo
