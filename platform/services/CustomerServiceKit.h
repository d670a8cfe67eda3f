#pragma once
// The customer-service chat library: start information, settings, and its own
// chat screen, pushed (or presented) from the app's controller. The page
// callback hears of the screen's pages; type 2 when the chat screen has loaded.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/ViewController.h"

namespace svc {

struct CustomerServiceStartInfo {
    std::string enterpriseKey;
    std::string userId;
    std::string nickName;
};

struct CustomerServiceSettings {
    CustomerServiceStartInfo info;
    std::optional<ui::Color> rightChatColor;      // the user's own bubbles
    std::optional<ui::Color> rightChatTextColor;  // and their text
    bool isShowSkillSet = true;
    std::string skillSetId;
    bool isKeepSession = false;
    bool isShowEvaluation = false;
};

enum class CustomerServicePageType : int { Opening = 1, ChatLoaded = 2, Closed = 3 };

class CustomerServiceChatController;
using CustomerServicePageBlock =
    std::function<void(const std::shared_ptr<CustomerServiceChatController>&, CustomerServicePageType)>;
using CustomerServiceLinkBlock = std::function<void(const std::string& url)>;

class CustomerServiceChatController : public ui::ViewController {
public:
    UI_CLASS("CustomerServiceChatController", ui::ViewController)

    CustomerServiceChatController(CustomerServiceSettings settings, CustomerServicePageBlock pageBlock);
    void viewDidLoad() override;

    const CustomerServiceSettings& settings() const { return settings_; }
    std::shared_ptr<ui::View> topView() const { return topView_; }
    std::shared_ptr<ui::Button> backButton() const { return backButton_; }
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    // The back button: leaves the chat screen and tells the page callback.
    void close();

private:
    CustomerServiceSettings settings_;
    CustomerServicePageBlock pageBlock_;
    std::shared_ptr<ui::View> topView_;
    std::shared_ptr<ui::Button> backButton_;
    std::shared_ptr<ui::Label> titleLabel_;
};

class CustomerServiceKit {
public:
    static CustomerServiceKit& sharedInstance();

    // Shows the chat screen from `from` (pushed on its navigation controller, or
    // presented when it has none). Returns the screen.
    std::shared_ptr<CustomerServiceChatController> startPage(const std::shared_ptr<ui::ViewController>& from,
                                                             const CustomerServiceSettings& settings,
                                                             CustomerServicePageBlock pageBlock,
                                                             CustomerServiceLinkBlock messageLinkClick);
};

}  // namespace svc
