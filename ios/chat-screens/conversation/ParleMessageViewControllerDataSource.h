#pragma once
// Where a conversation screen takes its messages, models, time texts and
// emotions from. Every method is optional: std::nullopt means "does not
// answer", and the screen then uses its own rule.
//
// Four answers are asked on the screen's message queue, not on the main
// thread, and must be safe there: loadMessageFromTimestamp, stringForDate,
// modelForMessage and shouldSendHasReadAckForMessage (history loads, row
// formatting and read acks run on that queue).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Date.h"
#include "foundation/Value.h"
#include "ui/IndexPath.h"

namespace im {
class ImMessage;
class ImMessageBody;
class ImProgressDelegate;
}  // namespace im

namespace dravo {

class IMessageModel;
class ParleEmotion;
class ParleEmotionManager;
class ParleMessageViewController;

class ParleMessageViewControllerDataSource {
public:
    virtual ~ParleMessageViewControllerDataSource() = default;

    // Who follows the transfer of an image (2), voice (5) or video (3) being
    // sent; nothing means the screen itself.
    virtual std::optional<std::shared_ptr<im::ImProgressDelegate>> progressDelegateForMessageBodyType(
        ParleMessageViewController& screen, long bodyType) {
        (void)screen;
        (void)bodyType;
        return std::nullopt;
    }
    // A shown message's transfer moved on; the model's progress is already set.
    virtual void updateProgress(ParleMessageViewController& screen, float progress,
                                const std::shared_ptr<IMessageModel>& model, const im::ImMessageBody& body) {
        (void)screen;
        (void)progress;
        (void)model;
        (void)body;
    }
    // The text of a time row. Message queue.
    virtual std::optional<std::string> stringForDate(ParleMessageViewController& screen, const fnd::Date& date) {
        (void)screen;
        (void)date;
        return std::nullopt;
    }
    // Up to `count` messages older than `timestamp` (milliseconds), oldest first. Message queue.
    virtual std::optional<std::vector<std::shared_ptr<im::ImMessage>>> loadMessageFromTimestamp(
        ParleMessageViewController& screen, long long timestamp, long count) {
        (void)screen;
        (void)timestamp;
        (void)count;
        return std::nullopt;
    }
    // The model of a message row; an answer of nullptr leaves the message
    // without a row. Message queue.
    virtual std::optional<std::shared_ptr<IMessageModel>> modelForMessage(ParleMessageViewController& screen,
                                                                          const std::shared_ptr<im::ImMessage>& message) {
        (void)screen;
        (void)message;
        return std::nullopt;
    }
    // Whether a long press on this row does anything; nothing means it does not.
    virtual std::optional<bool> canLongPressRowAtIndexPath(ParleMessageViewController& screen, ui::IndexPath indexPath) {
        (void)screen;
        (void)indexPath;
        return std::nullopt;
    }
    // A long press the previous method allowed. Nothing: the screen's copy and
    // delete menu; any answer: the data source handled it (the value is not used).
    virtual std::optional<bool> didLongPressRowAtIndexPath(ParleMessageViewController& screen, ui::IndexPath indexPath) {
        (void)screen;
        (void)indexPath;
        return std::nullopt;
    }
    // Whether incoming messages count as read; nothing: not in the
    // background, and only while the screen is shown.
    virtual std::optional<bool> messageViewControllerShouldMarkMessagesAsRead(ParleMessageViewController& screen) {
        (void)screen;
        return std::nullopt;
    }
    // Whether to tell the sender that the user read the message; always asked
    // with read NO. Message queue.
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
    // The big emotion a row shows; nothing (also nil) leaves the model's image as it is.
    virtual std::shared_ptr<ParleEmotion> emotionURLFormessageViewController(ParleMessageViewController& screen,
                                                                             const std::shared_ptr<IMessageModel>& model) {
        (void)screen;
        (void)model;
        return nullptr;
    }
    // The face panel's packages; nothing means the single emoji package.
    virtual std::optional<std::vector<std::shared_ptr<ParleEmotionManager>>> emotionFormessageViewController(
        ParleMessageViewController& screen) {
        (void)screen;
        return std::nullopt;
    }
    // The ext of a sent big emotion; nothing means
    // {"pk_expression_id": its id, "pk_is_big_expression": YES}.
    virtual std::optional<fnd::Dictionary> emotionExtFormessageViewController(ParleMessageViewController& screen,
                                                                              const ParleEmotion& emotion) {
        (void)screen;
        (void)emotion;
        return std::nullopt;
    }
};

}  // namespace dravo
