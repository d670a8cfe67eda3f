#pragma once
// The two twin forms from the contract page's bar: a contract name and a
// remark, one request that creates a review or a drafting request, and the
// unsent input kept per form until a request succeeds or the room is left.
// DraftContractController and EditContractController differ only in their
// Kind.
#include <memory>
#include <string>

#include "consultation-pages/forms/ContractFormController.h"
#include "ui/TextField.h"

namespace dravo {

class ContractRequestController : public ContractFormController, public ui::TextFieldDelegate {
public:
    UI_CLASS("ContractRequestController", ContractFormController)

    struct Kind {
        const char* title;
        const char* ctype;      // sent as "ctype"
        RequestTexts texts;
        const char* nameKey;    // the draft of the name
        const char* remarkKey;  // the draft of the remark
    };

    explicit ContractRequestController(const Kind& kind) : kind_(kind) {}

    void viewDidLoad() override;
    void initUI();
    void sureButtonClick() override;
    void viewWillAppear(bool animated) override;
    bool textFieldShouldReturn(ui::TextField& textField) override;

    std::shared_ptr<ui::TextField> contractText() const { return contractText_; }
    // Declared by the design and never set: "提交" is the title bar's rightButton.
    std::shared_ptr<ui::Button> sureButton() const { return nullptr; }

    // The room's service; set before the push.
    std::string sid;

protected:
    // Sends the request: remark, service id and name.
    void sendRequest(const std::string& remark, const std::string& serviceId, const std::string& cname);
    void saveDraft() override;

private:
    const Kind& kind_;
    std::shared_ptr<ui::TextField> contractText_;
};

}  // namespace dravo
