/*
 * A modal sheet of titled buttons that a delegate follows through present, click and dismiss
 * callbacks, all of which do nothing by default. Titles sit in one list, and the cancel and
 * destructive positions are indexes into it. showInView, a press or a dismiss moves the sheet
 * between hidden and visible.
 */
#pragma once
// Action sheets (UIActionSheet). Button order: the destructive button (index
// 0 when given), the other buttons, then the cancel button last. Shown sheets
// are recorded like alerts; a press calls clickedButtonAtIndex, then
// willDismiss and didDismiss.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/View.h"

namespace ui {

class ActionSheet;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, long buttonIndex) { (void)buttonIndex; }
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void willDismissWithButtonIndex(ActionSheet&, long buttonIndex) { (void)buttonIndex; }
    virtual void didDismissWithButtonIndex(ActionSheet&, long buttonIndex) { (void)buttonIndex; }
};

class ActionSheet : public View {
public:
    UI_CLASS("UIActionSheet", View)

    ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return title_; }
    long addButtonWithTitle(const std::string& title);
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    std::optional<std::string> buttonTitleAtIndex(long index) const;
    // -1 when the sheet has no cancel button.
    long cancelButtonIndex() const { return cancelIndex_; }
    // Only moves the index; the button list is unchanged and any value is taken, even one outside
    // it.
    void setCancelButtonIndex(long i) { cancelIndex_ = i; }
    long destructiveButtonIndex() const { return destructiveIndex_; }
    long firstOtherButtonIndex() const;

    // The view the sheet was shown in.
    void showInView(const std::shared_ptr<View>& view);
    // Null when the sheet was never shown or the view no longer exists.
    std::shared_ptr<View> shownInView() const { return shownIn_.lock(); }
    bool isVisible() const { return visible_; }
    void dismissWithClickedButtonIndex(long index, bool animated);
    bool pressButtonAtIndex(long index);
    bool pressButtonWithTitle(const std::string& title);

    // Static: these lists span every sheet in the shared dialog record, not just this one.
    static std::vector<std::shared_ptr<ActionSheet>> shownSheets();
    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();

private:
    // The one path that press and dismiss share: delegate calls, hiding and the record update.
    void finish(long index, bool clicked);

    std::optional<std::string> title_;
    std::weak_ptr<ActionSheetDelegate> delegate_;
    std::vector<std::string> buttons_;
    // -1 stands for no such button.
    long cancelIndex_ = -1, destructiveIndex_ = -1;
    // Weak, so a shown sheet does not keep its view alive.
    std::weak_ptr<View> shownIn_;
    // Guards showInView against showing twice and refuses presses while hidden.
    bool visible_ = false;
};

}  // namespace ui
