#pragma once
// What the contract request forms share: the remark box, the title bar's
// "提交", one request to "service/contractmanage.aspx" at a time with a
// progress HUD below the title bar, the notices for its answer, and the
// success notice that makes the room reload its contract list.
#include <functional>
#include <memory>
#include <string>

#include "common/base/BaseController.h"
#include "common/networking/OrderedDictionary.h"
#include "consultation-pages/forms/PlaceholderTextView.h"
#include "ui/TextView.h"

namespace dravo {

class ContractFormController : public BaseController, public ui::TextViewDelegate {
public:
    UI_CLASS("ContractFormController", BaseController)

    // Posted with the form as object when its success notice is answered.
    static constexpr const char* kContractNeedFresh = "CONTRACTNEEDFRESH";

    // The texts of one kind of request.
    struct RequestTexts {
        const char* type;              // "create" or "edit"
        const char* progress;          // the HUD while the request is under way
        const char* success;           // the notice of a success ...
        long successTag;               // ... and its tag
        const char* refused;           // the notice when the server refuses without a message
        const char* requestFailed;     // the notice when no answer came
    };

    virtual void sureButtonClick() = 0;
    // Hides the progress HUD, keeps the unsent input and leaves.
    void backClick() override;

    // A Return in the remark ends editing and inserts no line break.
    bool shouldChangeTextInRange(ui::TextView& textView, fnd::Range range, const std::string& replacement) override;
    void clickedButtonAtIndex(ui::AlertView& alert, long buttonIndex) override;

    std::shared_ptr<PlaceholderTextView> remarksText() const { return remarksText_; }
    // Declared by the forms' design and never set.
    std::shared_ptr<ui::View> bottomBack() const { return nullptr; }

protected:
    // A 640 x 960 pixel screen, where the fields sit closer.
    static bool isSmallScreen();
    // The view's grey ground and the title bar.
    void openForm(const std::string& title);
    // The remark box at the given top and height of the screen width less 14 pt margins.
    void buildRemark(double top, double height);
    void buildSubmitButton();
    // Sends the request unless one is under way or no token is stored;
    // `succeeded` runs on the server's success, before its notice, also when
    // the form was left before the answer came (the room is then told to
    // reload at once, as there is no notice to answer). It must not need the form.
    void send(const RequestTexts& texts, const OrderedDictionary& params, std::function<void()> succeeded);
    // Keeps what the form holds as a draft; called on back.
    virtual void saveDraft() {}

    // The trimmed-empty test of the app's validation.
    static bool isEmpty(const std::string& text);
    // The server's answer to a request that it carried out.
    static bool isSuccess(const fnd::Value& json);

private:
    void answered(const RequestTexts& texts, const fnd::Value& json, const std::function<void()>& succeeded);

    std::shared_ptr<PlaceholderTextView> remarksText_;
    long successTag_ = -1;
    bool sending_ = false;
};

}  // namespace dravo
