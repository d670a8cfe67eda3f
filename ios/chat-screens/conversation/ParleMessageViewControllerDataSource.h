#pragma once
// Where a conversation screen takes its messages, models and time texts from.
// Every method is optional: std::nullopt means "does not answer", and the
// screen then uses its own rule.
//
// Answers used while history loads and rows are formatted (loadMessage,
// stringForDate, modelForMessage) are asked on the screen's message queue, not
// on the main thread: they must be safe there.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"

namespace im {
class ImMessage;
}

namespace dravo {

class IMessageModel;
class ParleMessageViewController;

class ParleMessageViewControllerDataSource {
public:
    virtual ~ParleMessageViewControllerDataSource() = default;
    // The text of a time row.
    virtual std::optional<std::string> stringForDate(ParleMessageViewController& screen, const fnd::Date& date) {
        (void)screen;
        (void)date;
        return std::nullopt;
    }
    // Up to `count` messages older than `timestamp` (milliseconds), oldest first.
    virtual std::optional<std::vector<std::shared_ptr<im::ImMessage>>> loadMessageFromTimestamp(
        ParleMessageViewController& screen, long long timestamp, long count) {
        (void)screen;
        (void)timestamp;
        (void)count;
        return std::nullopt;
    }
    // The model of a message row; an answer of nullptr leaves the message without a row.
    virtual std::optional<std::shared_ptr<IMessageModel>> modelForMessage(ParleMessageViewController& screen,
                                                                          const std::shared_ptr<im::ImMessage>& message) {
        (void)screen;
        (void)message;
        return std::nullopt;
    }
    // Whether to tell the sender that the user read the message; always asked with read NO.
    virtual std::optional<bool> shouldSendHasReadAckForMessage(ParleMessageViewController& screen,
                                                               const im::ImMessage& message, bool read) {
        (void)screen;
        (void)message;
        (void)read;
        return std::nullopt;
    }
    // YES shows the row as a big emotion.
    virtual std::optional<bool> isEmotionMessageFormessageViewController(ParleMessageViewController& screen,
                                                                         const std::shared_ptr<IMessageModel>& model) {
        (void)screen;
        (void)model;
        return std::nullopt;
    }
};

}  // namespace dravo
