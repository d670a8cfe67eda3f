#pragma once
// The social share and sign-in library for WeChat and QQ: app key, the
// platforms' handlers, the shared share data, the share sheet, direct posts,
// sign-in with the signed-in accounts, and URL handling on return.
//
// The user's part is simulated: a test picks a platform in a presented share
// sheet (choosePlatformInShareSheet) and chooses how sign-in and posts answer
// (setLoginAnswer, setPostAnswer). Answers arrive later, on the main queue.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/URL.h"
#include "foundation/Value.h"
#include "services/WeChatApi.h"

namespace ui {
class Image;
class ViewController;
}  // namespace ui

namespace svc {

// Platform names as the app passes them.
inline constexpr const char* ShareToWechatSession = "wxsession";
inline constexpr const char* ShareToWechatTimeline = "wxtimeline";
inline constexpr const char* ShareToQQ = "qq";

inline constexpr long SocialResponseSuccess = 200;
inline constexpr long SocialResponseCancel = 5010;

enum class ShareURLResourceType : long { Default = 0, Image = 1, Video = 2, Music = 3 };

struct ShareURLResource {
    ShareURLResourceType type = ShareURLResourceType::Default;
    std::string url;
};

struct SharePlatformData {
    std::string title;
    std::string url;
};

// The share data kept between share calls.
class ShareData {
public:
    void setUrlResource(ShareURLResourceType type, const std::string& url);
    // `platform` is one of the platform names above.
    void setTitle(const std::string& platform, const std::string& title);
    void setURL(const std::string& platform, const std::string& url);

    const ShareURLResource& urlResource() const { return urlResource_; }
    SharePlatformData platformData(const std::string& platform) const;

private:
    ShareURLResource urlResource_;
    std::map<std::string, SharePlatformData> platforms_;
};

struct SocialResponse {
    long responseCode = SocialResponseSuccess;
    std::string platformName;
    fnd::Dictionary data;  // platform name to details
};

struct SocialAccount {
    std::string platformName;
    std::string userName;
    std::string usid;
    std::string unionId;
    std::string openId;
    std::string accessToken;
    std::string iconURL;
};

class SocialUIDelegate {
public:
    virtual ~SocialUIDelegate() = default;
    // A share from the sheet ended.
    virtual void didFinishShare(const SocialResponse&) {}
};

struct ShareSheet {
    std::string presenter;  // class name of the presenting controller
    std::string appKey;
    std::string shareText;
    bool hasImage = false;
    std::vector<std::string> platforms;
    std::weak_ptr<SocialUIDelegate> delegate;
};

class SocialShareKit {
public:
    using Completion = std::function<void(const SocialResponse&)>;

    static SocialShareKit& sharedInstance();

    void setAppKey(const std::string& appKey);
    void setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url);
    void setQQWithAppId(const std::string& appId, const std::string& appKey, const std::string& url);

    ShareData& data() { return data_; }

    void presentSnsIconSheetView(const std::shared_ptr<ui::ViewController>& presenter, const std::string& appKey,
                                 const std::string& shareText, const std::shared_ptr<ui::Image>& shareImage,
                                 const std::vector<std::string>& platforms, std::weak_ptr<SocialUIDelegate> delegate);
    // Posts straight to the platforms, without the sheet.
    void postSNSWithTypes(const std::vector<std::string>& platforms, const std::string& content,
                          const std::shared_ptr<ui::Image>& image, const std::optional<ShareURLResource>& resource,
                          const std::shared_ptr<ui::ViewController>& presenter, Completion completion);
    // Sign-in through the platform's app; on response code 200 the account is
    // in accounts() when the completion runs.
    void login(const std::string& platform, const std::shared_ptr<ui::ViewController>& presenter, Completion completion);
    std::map<std::string, SocialAccount> accounts() const { return accounts_; }

    bool handleOpenURL(const fnd::URL& url);
    bool handleOpenURL(const fnd::URL& url, std::weak_ptr<WXApiDelegate> wxDelegate);

    // --- The simulated user and platforms, set by tests.
    void setLoginAnswer(const std::string& platform, long responseCode, SocialAccount account = {});
    void setPostAnswer(std::optional<long> responseCode) { postAnswer_ = responseCode; }
    void setHandlesURLs(bool handles) { handlesURLs_ = handles; }
    const std::optional<ShareSheet>& presentedSheet() const { return sheet_; }
    // The user taps a platform in the presented sheet and the share ends with the
    // response code; the sheet's delegate hears of it. False without a sheet.
    bool choosePlatformInShareSheet(const std::string& platform, long responseCode = SocialResponseSuccess);

private:
    std::string appKey_;
    ShareData data_;
    std::map<std::string, SocialAccount> accounts_;
    std::map<std::string, std::pair<long, SocialAccount>> loginAnswers_;
    std::optional<long> postAnswer_;
    bool handlesURLs_ = true;
    std::optional<ShareSheet> sheet_;
};

}  // namespace svc
