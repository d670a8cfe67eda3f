#pragma once
// The usage analytics library: recorded calls and the settings they leave.
#include <optional>
#include <string>

namespace svc {

class UsageAnalytics {
public:
    static UsageAnalytics& sharedInstance();

    void setLogEnabled(bool enabled);
    void setAppVersion(const std::string& version);
    // reportPolicy 0 sends in batches at launch; no channel id is "App Store".
    void startWithAppkey(const std::string& appKey, long reportPolicy, const std::optional<std::string>& channelId);

    bool logEnabled() const { return logEnabled_; }
    const std::string& appVersion() const { return appVersion_; }
    bool isStarted() const { return started_; }
    const std::string& appKey() const { return appKey_; }

private:
    bool logEnabled_ = false;
    std::string appVersion_;
    bool started_ = false;
    std::string appKey_;
};

}  // namespace svc
