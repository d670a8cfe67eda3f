/*
 * The consultation room is the chat kit's message view plus a horizontally paged back view: the
 * contract list at offset 0, the chat at one screen width and the service list at two. A custom
 * header above holds the back button, the page selector and the phone button. `viewDidLoad` wires
 * the delegates, appearance, notifications and pull-to-refresh controls, chooses the first page
 * and starts both list loads. Selector taps and page swipes go through `markPage` and start a list
 * refresh when that page is empty. Both lists send the login token with the `sid` or `parleid`.
 * Their answers are capped in size and mapped into models, and `fillGaps` takes the lawyer's
 * mobile and the `sid` from any list answer. The call, mail-contract and clear-chat alerts all end
 * in `clickedButtonAtIndex`.
 */
#include "consultation/room/ChatViewController.h"

#include <string>

#include "common/base/BaseController.h"
#include "common/hud/Wispbox.h"
#include "common/networking/OrderedDictionary.h"
#include "common/networking/XYNetworking.h"
#include "common/config/AppConfig.h"
#include "common/store/LoginModel.h"
#include "common/util/ETColor.h"
#include "common/util/ETRegularUtil.h"
#include "common/util/ETUIUtil.h"
#include "chat-kit/cells/ParleBaseMessageCell.h"
#include "chat-kit/panels/ParleChatBarMoreView.h"
#include "consultation-pages/contracts/ContractListModel.h"
#include "consultation-pages/forms/DraftContractController.h"
#include "consultation-pages/forms/EditContractController.h"
#include "consultation-pages/services/ServiceDetailController.h"
#include "consultation-pages/services/ServiceListModel.h"
#include "foundation/URL.h"
#include "foundation/UserDefaults.h"
#include "im/ImChatManager.h"
#include "im/ImClient.h"
#include "im/ImConversation.h"
#include "ui/AlertView.h"
#include "ui/Appearance.h"
#include "ui/Application.h"
#include "ui/BarItem.h"
#include "ui/NavigationController.h"
#include "ui/RefreshControl.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"

namespace dravo {
namespace {

// These paths are relative to `apiBase()`.
constexpr const char* kServiceListPath = "service/pluglist.aspx";
constexpr const char* kContractListPath = "service/contractlist.aspx";
// The name of the notification that makes the room refresh its contract list (see `viewDidLoad`).
constexpr const char* kContractNeedFresh = "CONTRACTNEEDFRESH";
constexpr const char* kNoPhoneTitle = "提示信息";
constexpr const char* kNoPhoneMessage = "暂无号码提供";
constexpr const char* kNoticeButton = "我知道了";
constexpr const char* kCallTitle = "是否拨打律师电话？";
constexpr const char* kSendContractPath = "service/contractmanage.aspx?type=send&tok=";
constexpr const char* kMailEmpty = "邮箱不能为空";
constexpr const char* kMailWrong = "邮箱错误";
constexpr const char* kMailSent = "邮件发送成功";
constexpr const char* kNetworkFailure = "网络不给力";
constexpr const char* kServerAnswerRefused = "服务器返回错误";
constexpr unsigned kHeaderColor = BaseController::kThemeColor;

double screenWidth() { return ui::Screen::mainScreen().bounds().width(); }

// The cap widths keep the bubble's corners from stretching; an image missing from the bundle gives
// null.
std::shared_ptr<ui::Image> bubble(const char* name, long leftCap, long topCap) {
    auto image = ui::Image::imageNamed(name);
    return image ? image->stretchableImageWithLeftCapWidth(leftCap, topCap) : nullptr;
}

// A list answer stopped on its way for growing past what the list may bring.
bool refusedAsTooLong(const fnd::Error& error) {
    return error.domain == net::URLErrorDomain && error.code == net::URLErrorDataLengthExceedsMaximum;
}

// Missing frames are dropped, so an animation can end up with fewer than the frames named.
std::vector<std::shared_ptr<ui::Image>> frames(std::initializer_list<const char*> names) {
    std::vector<std::shared_ptr<ui::Image>> images;
    for (const char* name : names)
        if (auto image = ui::Image::imageNamed(name)) images.push_back(std::move(image));
    return images;
}

// The room's look of the chat kit's rows and more panel.
void registerRoomAppearance() {
    // This runs on each `viewDidLoad` and sets the same values again for every message cell and
    // more panel.
    auto& cell = ui::Appearance::of<ParleBaseMessageCell>();
    cell.set("sendBubbleBackgroundImage", bubble("chat_sender_bg", 5, 35),
             &ParleMessageCell::setSendBubbleBackgroundImage);
    cell.set("recvBubbleBackgroundImage", bubble("chat_receiver_bg", 35, 35),
             &ParleMessageCell::setRecvBubbleBackgroundImage);
    cell.set("sendMessageVoiceAnimationImages",
             frames({"chat_sender_audio_playing_full", "chat_sender_audio_playing_000", "chat_sender_audio_playing_001",
                     "chat_sender_audio_playing_002", "chat_sender_audio_playing_003"}),
             &ParleMessageCell::setSendMessageVoiceAnimationImages);
    cell.set("recvMessageVoiceAnimationImages",
             frames({"chat_receiver_audio_playing_full", "chat_receiver_audio_playing000",
                     "chat_receiver_audio_playing001", "chat_receiver_audio_playing002",
                     "chat_receiver_audio_playing003"}),
             &ParleMessageCell::setRecvMessageVoiceAnimationImages);
    cell.set("avatarSize", 40.0, &ParleBaseMessageCell::setAvatarSize);
    // A radius of 20 is half the 40 pt avatar size, which makes avatars round.
    cell.set("avatarCornerRadius", 20.0, &ParleBaseMessageCell::setAvatarCornerRadius);
    ui::Appearance::of<ParleChatBarMoreView>().set(
        "moreViewBackgroundColor", std::optional<ui::Color>(ui::Color::colorWithRed(240 / 255.0, 242 / 255.0, 247 / 255.0, 1)),
        &ParleChatBarMoreView::setMoreViewBackgroundColor);
}

std::string apiBase() { return AppConfig::shared().get(config::ApiBase); }

}  // namespace

std::shared_ptr<ChatViewController> ChatViewController::initWithConversationChatter(const std::string& chatter,
                                                                                    im::ImConversationType type) {
    // An empty chatter gives no controller, so callers must check the result.
    if (chatter.empty()) return nullptr;
    return std::make_shared<ChatViewController>(chatter, type);
}

ChatViewController::ChatViewController(const std::string& chatter, im::ImConversationType type)
    : ParleMessageViewController(chatter, type), chatter_(chatter), type_(type) {}

// ---- Opening

void ChatViewController::viewDidLoad() {
    ParleMessageViewController::viewDidLoad();
    setShowRefreshHeader(true);
    auto self = sharedSelf<ChatViewController>();
    setDelegate(std::weak_ptr<ParleMessageViewControllerDelegate>(self));
    setDataSource(std::weak_ptr<ParleMessageViewControllerDataSource>(self));
    // Contract paging counts from 1; `pullContracts` resets it, `loadMoreContracts` advances it
    // and failures step it back.
    pageCount_ = 1;

    registerRoomAppearance();
    _setupBarButtonItem();

    observeChatNotifications();

    std::weak_ptr<ChatViewController> weak = self;
    // The notification closure captures the room weakly, so the notification centre does not keep
    // it alive.
    listObservers_.add(fnd::NotificationCenter::defaultCenter(), kContractNeedFresh, [weak](const fnd::Notification&) {
        if (auto room = weak.lock()) room->contractListNeedFresh();
    });

    tableViewDidTriggerHeaderRefresh();
    // `isOrContract` opens the room on the contract page; otherwise it opens on the chat page, one
    // screen width in.
    backView()->setContentOffset({isOrContract ? 0 : screenWidth(), 0});
    buildHeader();
    // The selector is built after the first page is chosen: it marks that page.
    markPage(isOrContract ? 0 : 1);

    auto serviceHeader = ui::RefreshHeader::normalHeader([weak] {
        // The service pull uses the current `sid`, which `fillGaps` may have filled from an
        // earlier answer.
        if (auto room = weak.lock()) room->getServiceListWithSid(room->sid);
    });
    serviceHeader->setAutomaticallyChangeAlpha(true);
    ui::setRefreshHeader(serviceList(), serviceHeader);
    auto contractHeader = ui::RefreshHeader::normalHeader([weak] {
        if (auto room = weak.lock()) room->pullContracts();
    });
    contractHeader->setAutomaticallyChangeAlpha(true);
    ui::setRefreshHeader(contractList(), contractHeader);
    // The footer asks for the next contract page as the list is scrolled to its end.
    ui::setRefreshFooter(contractList(), ui::RefreshFooter::autoNormalFooter([weak] {
                             if (auto room = weak.lock()) room->loadMoreContracts();
                         }));

    // Both lists start loading at open, whichever page is shown.
    serviceHeader->beginRefreshing();
    contractHeader->beginRefreshing();
    if (yesOrNoWarning) initHeadView();
}

void ChatViewController::buildHeader() {
    const double w = screenWidth();
    auto self = sharedSelf<ChatViewController>();
    auto header = std::make_shared<ui::View>(ui::Rect(0, 0, w, kHeaderHeight));
    header->setBackgroundColor(ETColor::colorWithHex(kHeaderColor, 1));
    view()->addSubview(header);
    // The arrow is only drawn here; the invisible 50×44 button over it takes the taps.
    ETUIUtil::drawCustomImgViewInView(header, ui::Rect(16, 34, 12, 18), "backarrow");
    backButton_ = ETUIUtil::drawButtonInView(header, ui::Rect(0, 20, 50, 44), std::nullopt,
                                             {self, &ChatViewController::backClick});
    // The room is the selector's delegate, so title taps reach `chatSelectButtonClickWithTag`.
    chatSelect_ = ChatSelectView::initWithDelegate(std::weak_ptr<fnd::Object>(self));
    header->addSubview(chatSelect_);
    phoneButton_ = ETUIUtil::drawButtonInView(header, ui::Rect(w - 50, 20, 50, 44), std::nullopt,
                                              {self, &ChatViewController::phoneClick});
    // Over the phone button; an image view lets the finger through to it.
    ETUIUtil::drawCustomImgViewInView(header, ui::Rect(w - 32, 35, 16, 18), "phone");
}

void ChatViewController::_setupBarButtonItem() {
    auto self = sharedSelf<ChatViewController>();
    auto back = ETUIUtil::drawButtonInView(nullptr, ui::Rect(0, 0, 44, 44), "back.png",
                                           {self, &ChatViewController::backAction});
    navigationItem()->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(back));
    // Every conversation type except a one-to-one chat gets a group-detail item; a one-to-one chat
    // gets a clear-messages item.
    if (type_ != im::ImConversationType::Chat) {
        auto detail = ETUIUtil::drawButtonInView(nullptr, ui::Rect(0, 0, 60, 44), "group_detail",
                                                 {self, &ChatViewController::showGroupDetailAction});
        navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(detail));
    } else {
        // The explicit member-pointer type picks the `deleteAllMessages` overload that takes a
        // Control&.
        void (ChatViewController::*clear)(ui::Control&) = &ChatViewController::deleteAllMessages;
        auto clearButton = ETUIUtil::drawButtonInView(nullptr, ui::Rect(0, 0, 44, 44), "delete", {self, clear});
        navigationItem()->setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(clearButton));
    }
}

void ChatViewController::viewWillAppear(bool animated) {
    ParleMessageViewController::viewWillAppear(animated);
    auto chat = conversation();
    // Only group chats take their title from the conversation's extension data.
    if (!chat || type_ != im::ImConversationType::GroupChat) return;
    // A missing extension becomes an empty dictionary, so the lookup gives a non-string and the
    // title is left as it is.
    const fnd::Value ext(chat->ext().value_or(fnd::Dictionary{}));
    const fnd::Value& subject = ext["groupSubject"];
    if (subject.isString() && !ETRegularUtil::isEmptyString(subject)) setTitle(subject.stringValue());
}

// ---- Pages

void ChatViewController::markPage(long page) {
    // Before `buildHeader` has run there is no selector, and marking does nothing.
    if (!chatSelect_) return;
    chatSelect_->markTitle(page);
    if (page == 0) chatSelect_->setMoveVIewLeft();
    else if (page == 1) chatSelect_->setMoveVIewMiddle();
    else chatSelect_->setMoveVIewRight();
}

void ChatViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    ParleMessageViewController::scrollViewDidScroll(scrollView);
    auto pager = backView();
    // This callback also fires for the tables inside the pages; the base class handles those, and
    // only the pager moves the selector.
    if (&scrollView != pager.get()) return;
    // Paging ends any editing, so the keyboard goes away.
    pager->endEditing(true);
    const double x = pager->contentOffset().x;
    const double w = screenWidth();
    // Only a page at rest counts; the selector stays as it is in between.
    if (x == 0) {
        markPage(0);
        if (contractData().empty()) beginContractRefresh();
    } else if (x == w) {
        markPage(1);
    } else if (x == 2 * w) {
        markPage(2);
        if (serviceData().empty()) beginServiceRefresh();
    }
}

void ChatViewController::chatSelectButtonClickWithTag(ui::Button& button) {
    const double w = screenWidth();
    // Tags 0 to 2 come from ChatSelectView; any other tag is ignored.
    switch (button.tag()) {
    case 0:
        backView()->setContentOffset({0, 0});
        if (contractData().empty()) beginContractRefresh();
        break;
    case 1:
        // Leaving the contract page takes down any HUD still shown over its list.
        Wispbox::hideHUDForView(contractList(), true);
        backView()->setContentOffset({w, 0});
        break;
    case 2:
        Wispbox::hideHUDForView(contractList(), true);
        backView()->setContentOffset({2 * w, 0});
        if (serviceData().empty()) beginServiceRefresh();
        break;
    default: break;
    }
}

void ChatViewController::beginContractRefresh() {
    // Either the list or its refresh header may be missing; then nothing starts.
    if (auto header = contractList() ? ui::refreshHeader(*contractList()) : nullptr) header->beginRefreshing();
}

void ChatViewController::beginServiceRefresh() {
    if (auto header = serviceList() ? ui::refreshHeader(*serviceList()) : nullptr) header->beginRefreshing();
}

void ChatViewController::contractListNeedFresh() { beginContractRefresh(); }

void ChatViewController::didSelectRowAtIndexPath(ui::TableView& tableView, ui::IndexPath indexPath) {
    ParleMessageViewController::didSelectRowAtIndexPath(tableView, indexPath);
    // The base class handles the message table first; only a service row within the data's range
    // opens a detail page.
    if (&tableView != serviceList().get() || indexPath.row < 0 ||
        indexPath.row >= static_cast<long>(serviceData().size()))
        return;
    auto detail = std::make_shared<ServiceDetailController>();
    detail->serviceListModel = serviceData()[static_cast<std::size_t>(indexPath.row)];
    // An unknown `sid` is passed as empty, and the detail page then loads nothing.
    detail->sid = sid.value_or("");
    if (auto navigation = navigationController()) navigation->pushViewController(detail, true);
}

void ChatViewController::contractButtonClick(ui::Button& button) {
    std::shared_ptr<ContractRequestController> form;
    // Tag 0 opens the draft form and tag 1 the edit form; any other tag is ignored.
    if (button.tag() == 0) form = std::make_shared<DraftContractController>();
    else if (button.tag() == 1) form = std::make_shared<EditContractController>();
    if (!form) return;
    Wispbox::hideHUDForView(contractList(), true);
    form->sid = sid.value_or("");
    if (auto navigation = navigationController()) navigation->pushViewController(form, true);
}

// ---- Lists

OrderedDictionary ChatViewController::listParameters(const std::optional<std::string>& serviceId) const {
    // The token goes under "tok" only when it is not empty. A given `sid` is sent even when empty,
    // since only its presence is checked; otherwise `parleid` is sent if it is not empty. With no
    // `sid` and an empty `parleid`, only "tok" is sent.
    OrderedDictionary params;
    if (auto model = ETUIUtil::getLoginModel()) {
        const fnd::Value token = model->userToken ? fnd::Value(*model->userToken) : fnd::Value();
        if (!ETRegularUtil::isEmptyString(token)) params.setObject(token, "tok");
    }
    if (serviceId) params.setObject(*serviceId, "sid");
    else if (!ETRegularUtil::isEmptyString(fnd::Value(parleid))) params.setObject(parleid, "parleid");
    return params;
}

void ChatViewController::getServiceListWithSid(const std::optional<std::string>& serviceId) {
    auto weak = weakSelf<ChatViewController>();
    // Weighed before it is read as JSON, as a contract page is.
    XYNetworking::GET(
        kServiceListPath, apiBase(), listParameters(serviceId), ServiceListModel::kMaxAnswerBytes,
        [weak](const fnd::Value& json) {
            if (auto room = weak.lock()) room->didLoadServices(json);
        },
        [weak](const fnd::Error& error) {
            auto room = weak.lock();
            if (!room) return;
            // A refused answer gets an alert; any other failure only ends refreshing.
            if (refusedAsTooLong(error)) return room->didRefuseServices();
            // The rows shown stay.
            if (auto header = ui::refreshHeader(*room->serviceList())) header->endRefreshing();
        });
}

void ChatViewController::didLoadServices(const fnd::Value& json) {
    // Refreshing ends first, whatever the answer holds.
    if (auto header = ui::refreshHeader(*serviceList())) header->endRefreshing();
    if (!json.isDictionary()) return;
    const fnd::Value& answer = json["returnObject"];
    if (!answer.isDictionary()) return;
    const fnd::Value& plugs = answer["plugarray"];
    // More than `kMaxRecords` (100) entries are refused before mapping, and the rows shown stay.
    if (const auto* listed = plugs.asArray(); listed && listed->size() > ServiceListModel::kMaxRecords)
        return didRefuseServices();
    // `fillGaps` runs before the list is replaced, so the `mobile` and `sid` are taken even from
    // an empty list.
    fillGaps(answer["serviceinfo"]);
    // The list is cleared for any answer that got this far; a missing or empty `plugarray` leaves
    // the page empty.
    serviceData().clear();
    if (plugs.isArray() && !plugs.asArray()->empty()) setServiceData(ServiceListModel::getServiceModel(plugs));
    serviceList()->reloadData();
}

void ChatViewController::pullContracts() {
    // Whatever the earlier requests bring back no longer belongs to the list.
    ++contractPull_;
    pageCount_ = 1;
    isPage_ = false;
    // This clears the footer's no-more state set by an earlier empty page.
    if (auto footer = ui::refreshFooter(*contractList())) footer->resetNoMoreData();
    getContractList("1", sid);
}

void ChatViewController::loadMoreContracts() {
    auto footer = ui::refreshFooter(*contractList());
    // `isPage_` is set after an empty page; after that, scrolling to the end only ends the footer.
    if (isPage_) {
        if (footer) footer->endRefreshing();
        return;
    }
    // The counter moves before the request; failures step it back.
    ++pageCount_;
    getContractList(std::to_string(pageCount_), sid);
}

void ChatViewController::getContractList(const std::string& page, const std::optional<std::string>& serviceId) {
    OrderedDictionary params = listParameters(serviceId);
    params.setObject(page, "i");
    auto weak = weakSelf<ChatViewController>();
    const unsigned long pull = contractPull_;
    // The body is weighed before it is read as JSON: one announced or grown past
    // what a page may bring is stopped on its way and refused.
    XYNetworking::GET(
        kContractListPath, apiBase(), params, ContractListModel::kMaxAnswerBytes,
        [weak, page, pull](const fnd::Value& json) {
            auto room = weak.lock();
            // A stale answer is dropped without touching the header or footer; the current pull's
            // own answer ends them.
            if (room && room->contractPull_ == pull) room->didLoadContracts(page, json);
        },
        [weak, pull](const fnd::Error& error) {
            auto room = weak.lock();
            if (!room || room->contractPull_ != pull) return;
            if (refusedAsTooLong(error))
                room->didRefuseContracts();
            else
                room->didFailContracts();
        });
}

void ChatViewController::didLoadContracts(const std::string& page, const fnd::Value& json) {
    auto table = contractList();
    auto footer = ui::refreshFooter(*table);
    if (auto header = ui::refreshHeader(*table)) header->endRefreshing();
    if (footer) footer->endRefreshing();
    if (!json.isDictionary()) {
        // The page number asked for must be asked for again.
        if (page != "1") --pageCount_;
        return;
    }
    const fnd::Value& answer = json["returnObject"];
    if (answer.isDictionary()) {
        const fnd::Value& array = answer["contractarray"];
        // A page with more than `kMaxRecordsPerPage` records is refused whole.
        if (const auto* listed = array.asArray(); listed && listed->size() > ContractListModel::kMaxRecordsPerPage)
            return didRefuseContracts();
        fillGaps(answer["serviceinfo"]);
        // The rows shown go before the new page is mapped: never both lists at once.
        if (page == "1") setContractData({});
        auto records = ContractListModel::getContractModel(array);
        if (page == "1") {
            setContractData(std::move(records));
            // An empty first page shows `noContractListView` over the table; a non-empty one
            // removes it.
            if (contractData().empty()) table->addSubview(noContractListView());
            else noContractListView()->removeFromSuperview();
        } else if (records.empty()) {
            if (footer) footer->endRefreshingWithNoMoreData();
            isPage_ = true;
        } else {
            auto& data = contractData();
            // New records are appended after the rows already shown, in the order the server sent
            // them.
            data.insert(data.end(), records.begin(), records.end());
        }
    } else if (page != "1") {
        // The answer was not a dictionary, so the same page number is asked for again next time.
        --pageCount_;
    }
    table->reloadData();
}

void ChatViewController::didFailContracts() {
    auto table = contractList();
    if (auto header = ui::refreshHeader(*table)) header->endRefreshing();
    if (auto footer = ui::refreshFooter(*table)) footer->endRefreshing();
    // This also steps back from page 1. A failed first pull leaves 0, so the next
    // `loadMoreContracts` asks for "1", and that answer then replaces the list as a first page.
    --pageCount_;
}

void ChatViewController::didRefuseContracts() {
    // A refusal is handled as a failure, followed by an alert.
    didFailContracts();
    showAlert(std::string(kServerAnswerRefused));
}

void ChatViewController::didRefuseServices() {
    if (auto header = ui::refreshHeader(*serviceList())) header->endRefreshing();
    showAlert(std::string(kServerAnswerRefused));
}

void ChatViewController::fillGaps(const fnd::Value& serviceinfo) {
    if (!serviceinfo.isDictionary()) return;
    const fnd::Value& phone = serviceinfo["mobile"];
    // The `mobile` is taken only while the room's own is empty and the answer's is a non-empty
    // text; the first one found stays.
    if (ETRegularUtil::isEmptyString(fnd::Value(mobile)) && phone.isString() && !ETRegularUtil::isEmptyString(phone))
        mobile = phone.stringValue();
    // Once known, the `sid` is never replaced; an empty text from the server is ignored.
    if (sid) return;
    // A number is kept as its decimal text; anything else would be sent as its
    // text form ("(null)", "<null>").
    const fnd::Value& serviceId = serviceinfo["sid"];
    if (serviceId.isString() && !ETRegularUtil::isEmptyString(serviceId)) sid = serviceId.stringValue();
    else if (serviceId.isNumber()) sid = serviceId.description();
}

// ---- Header actions

std::optional<std::string> ChatViewController::dialableMobile() const {
    // The first number the text holds, as people write it: a leading "+",
    // digits, and the brackets, spaces, dots and dashes between them. What
    // follows it (an extension, a note) is not dialled.
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isSeparator = [](char c) { return c == ' ' || c == '-' || c == '(' || c == ')' || c == '.'; };
    for (std::size_t start = 0; start < mobile.size(); ++start) {
        // A number can start at a digit, a "+" or a "(".
        if (!isDigit(mobile[start]) && mobile[start] != '+' && mobile[start] != '(') continue;
        std::string number;
        bool digits = false;
        for (std::size_t i = start; i < mobile.size(); ++i) {
            const char c = mobile[i];
            if (isDigit(c)) {
                number += c;
                digits = true;
            } else if (c == '+' && number.empty()) {
                number += c;
            } else if (!isSeparator(c)) {
                break;
            }
        }
        // "Tel: +1 (555) 010-2030 ext 4" gives "+15550102030". A start with no digits, such as
        // "(x", moves on to the next position.
        if (digits) return number;
    }
    return std::nullopt;
}

void ChatViewController::phoneClick() {
    auto self = std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<ChatViewController>());
    std::shared_ptr<ui::AlertView> alert;
    // Without a dialable number, a one-button notice is shown with no tag; with one, a
    // confirmation tagged `kCallLawyerTag`.
    if (!dialableMobile()) {
        alert = std::make_shared<ui::AlertView>(std::string(kNoPhoneTitle), std::string(kNoPhoneMessage), self,
                                                std::string(kNoticeButton), std::vector<std::string>{});
    } else {
        alert = std::make_shared<ui::AlertView>(std::string(kCallTitle), std::nullopt, self, std::string("取消"),
                                                std::vector<std::string>{"确认"});
        alert->setTag(kCallLawyerTag);
    }
    alert->show();
}

// ---- Alerts

void ChatViewController::clickedButtonAtIndex(ui::AlertView& alertView, long buttonIndex) {
    const long tag = alertView.tag();
    // The untagged no-number notice has only its cancel button, so pressing it never clears the
    // chat.
    const bool contractOrCall =
        tag == kMailContractTag || tag == kCancelledTag || tag == kCallLawyerTag || tag == kCancelContractTag;
    // The room's only other alert with more than a cancel button is the clear-chat confirmation.
    if (buttonIndex != alertView.cancelButtonIndex() && !contractOrCall) clearChat();

    if (tag == kMailContractTag && buttonIndex == 1) {
        auto field = alertView.textFieldAtIndex(0);
        const std::string address = field ? field->text() : std::string();
        // An empty or malformed address gets its own alert, and nothing is sent.
        if (ETRegularUtil::isEmptyString(fnd::Value(address))) return showAlert(kMailEmpty);
        if (!ETRegularUtil::isEmail(address)) return showAlert(kMailWrong);
        auto contract = contractModel();
        // Without a selected contract, the mail is requested with an empty `cid`.
        sendContractWithMail(address, contract ? contract->cid : std::string());
    } else if (tag == kCancelledTag) {
        beginContractRefresh();
    } else if (tag == kCallLawyerTag && buttonIndex == 1) {
        auto number = dialableMobile();
        // The number holds only digits and a leading "+". If no URL can be made from it, nothing
        // opens.
        auto url = number ? fnd::URL::URLWithString("tel://" + *number) : std::nullopt;
        if (url) ui::Application::sharedApplication().openURL(*url);
    } else if (tag == kCancelContractTag && buttonIndex == 1) {
        if (auto contract = contractModel()) delegateContractStatus(contract->cid);
    }
}

void ChatViewController::sendContractWithMail(const std::string& email, const std::string& cid) {
    auto model = ETUIUtil::getLoginModel();
    // Without a token, no mail request is made.
    if (!model || !model->userToken || ETRegularUtil::isEmptyString(fnd::Value(*model->userToken))) return;
    OrderedDictionary params;
    params.setObject(cid, "cid");
    params.setObject(email, "email");
    // The token goes into the path as a query value: encoded, so that it cannot add or end parameters.
    const std::string path = std::string(kSendContractPath) + fnd::URL::percentEncodeQueryValue(*model->userToken);
    auto weak = weakSelf<ChatViewController>();
    XYNetworking::POST(
        path, apiBase(), params,
        [weak](const fnd::Value& json) {
            auto room = weak.lock();
            if (!room) return;
            // `errorCode` is compared as text, so a numeric 0 and the string "0" both count as
            // sent.
            if (json["errorCode"].description() == "0") return room->showAlert(kMailSent);
            const fnd::Value& message = json["errormessage"];
            // The server's own message is shown when it is a non-empty text; otherwise the generic
            // network message is shown.
            room->showAlert(message.isString() && !ETRegularUtil::isEmptyString(message) ? message.stringValue()
                                                                                          : kNetworkFailure);
        },
        [weak](const fnd::Error&) {
            if (auto room = weak.lock()) room->showAlert(kNetworkFailure);
        });
}

void ChatViewController::backClick() {
    Wispbox::hideHUDForView(contractList(), true);
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    // Leaving the room drops any saved form drafts and writes the defaults out before the page
    // pops.
    for (const char* key : kDraftKeys) defaults.removeObjectForKey(key);
    defaults.synchronize();
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ChatViewController::backAction() {
    auto chat = conversation();
    // When the room is set to delete empty conversations and this one has no message, the
    // conversation is removed from the chat manager before popping.
    if (deleteConversationIfNull() && chat && !chat->latestMessage())
        im::ImClient::sharedClient().chatManager().removeConversationByChatter(chat->chatter(), false, true);
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// Only ends editing; no detail page is opened here.
void ChatViewController::showGroupDetailAction() { view()->endEditing(true); }

}  // namespace dravo
