/*
 * Each setter logs its call in the shared call record and then stores the setting, so tests can
 * check both what the app called and the state left behind.
 */
#include "services/UsageAnalytics.h"

#include "foundation/Singletons.h"
#include "services/CallRecord.h"

namespace svc {

UsageAnalytics& UsageAnalytics::sharedInstance() {
    static fnd::Shared<UsageAnalytics> instance;
    return instance.get();
}

void UsageAnalytics::setLogEnabled(bool enabled) {
    CallRecord::shared().add("UsageAnalytics", "setLogEnabled", {enabled});
    logEnabled_ = enabled;
}

void UsageAnalytics::setAppVersion(const std::string& version) {
    CallRecord::shared().add("UsageAnalytics", "setAppVersion", {version});
    appVersion_ = version;
}

void UsageAnalytics::startWithAppkey(const std::string& appKey, long reportPolicy,
                                     const std::optional<std::string>& channelId) {
    // A missing channel id is logged as an empty value, not as a string.
    CallRecord::shared().add("UsageAnalytics", "startWithAppkey",
                             {appKey, reportPolicy, channelId ? fnd::Value(*channelId) : fnd::Value()});
    started_ = true;
    appKey_ = appKey;
}

}  // namespace svc
