#pragma once
// Lets an owner supply the conversation list's row models, summaries and date
// texts. Every method is optional: std::nullopt means "does not answer", and
// the list then uses its own.
#include <memory>
#include <optional>
#include <string>

namespace im {
class ImConversation;
}

namespace dravo {

class IConversationModel;
class ParleConversationListViewController;

class ParleConversationListViewControllerDataSource {
public:
    virtual ~ParleConversationListViewControllerDataSource() = default;

    // The row for a conversation; an answered nullptr leaves the conversation
    // out. Asked on the list's refresh queue, not on the main thread.
    virtual std::optional<std::shared_ptr<IConversationModel>> modelForConversation(
        ParleConversationListViewController&, const std::shared_ptr<im::ImConversation>&) {
        return std::nullopt;
    }
    // The summary line of a row.
    virtual std::optional<std::string> latestMessageTitleForConversationModel(
        ParleConversationListViewController&, const std::shared_ptr<IConversationModel>&) {
        return std::nullopt;
    }
    // The date text of a row.
    virtual std::optional<std::string> latestMessageTimeForConversationModel(
        ParleConversationListViewController&, const std::shared_ptr<IConversationModel>&) {
        return std::nullopt;
    }
};

}  // namespace dravo
