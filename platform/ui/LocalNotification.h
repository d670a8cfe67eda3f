#pragma once
// Local notifications (UILocalNotification) and the user-notification
// settings the app registers (UIUserNotificationSettings).
#include <optional>
#include <string>

#include "foundation/Date.h"
#include "foundation/Object.h"
#include "foundation/Value.h"

namespace ui {

inline constexpr const char* LocalNotificationDefaultSoundName = "UILocalNotificationDefaultSoundName";

class LocalNotification : public fnd::Object {
public:
    std::string className() const override { return "UILocalNotification"; }

    std::optional<fnd::Date> fireDate;  // none: now
    std::optional<std::string> timeZone;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    std::optional<std::string> soundName;  // none: silent
    long applicationIconBadgeNumber = 0;
    std::optional<fnd::Dictionary> userInfo;
};

// UIUserNotificationType / UIRemoteNotificationType
namespace NotificationType {
inline constexpr unsigned None = 0;
inline constexpr unsigned Badge = 1 << 0;
inline constexpr unsigned Sound = 1 << 1;
inline constexpr unsigned Alert = 1 << 2;
}  // namespace NotificationType

struct UserNotificationSettings {
    unsigned types = NotificationType::None;
    // Categories are not modelled: the app registers none.
    bool operator==(const UserNotificationSettings&) const = default;
};

}  // namespace ui
