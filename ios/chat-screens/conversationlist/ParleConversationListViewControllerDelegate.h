#pragma once
// Told when the user taps a conversation of the list.
#include <memory>

namespace dravo {

class IConversationModel;
class ParleConversationListViewController;

class ParleConversationListViewControllerDelegate {
public:
    virtual ~ParleConversationListViewControllerDelegate() = default;
    virtual void didSelectConversationModel(ParleConversationListViewController&,
                                            const std::shared_ptr<IConversationModel>&) {}
};

}  // namespace dravo
