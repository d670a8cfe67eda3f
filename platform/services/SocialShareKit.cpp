/*
 * Simulates the social share library. Each public call is logged in the shared call record first,
 * and its effect is then kept in the singleton's state for tests to inspect. Share sheets, direct
 * posts and sign-ins never answer at once: their responses are posted to the main queue, built
 * from answers a test stored earlier with choosePlatformInShareSheet, setPostAnswer or
 * setLoginAnswer.
 */
#include "services/SocialShareKit.h"

#include "foundation/Dispatch.h"
#include "foundation/Singletons.h"
#include "services/CallRecord.h"
#include "ui/Image.h"
#include "ui/ViewController.h"

namespace svc {

namespace {

// The holder sits behind this accessor so that login can check exists() and take a weak pointer to
// the instance, not just a reference.
fnd::Shared<SocialShareKit>& instance() {
    static fnd::Shared<SocialShareKit> shared;
    return shared;
}

// Turns platform names into a value array so they can go into a call record.
fnd::Array names(const std::vector<std::string>& platforms) {
    fnd::Array out;
    for (const auto& p : platforms) out.push_back(p);
    return out;
}

// Builds the per-platform details that a successful sign-in puts into the response data.
fnd::Dictionary accountRecord(const SocialAccount& a) {
    return {{"platformName", a.platformName}, {"userName", a.userName}, {"usid", a.usid},     {"unionId", a.unionId},
            {"openId", a.openId},             {"accessToken", a.accessToken}, {"iconURL", a.iconURL}};
}

}  // namespace

void ShareData::setUrlResource(ShareURLResourceType type, const std::string& url) {
    // The enum goes into the record as its underlying long, so Video is logged as 2.
    CallRecord::shared().add("SocialShareKit", "setUrlResource", {static_cast<long>(type), url});
    urlResource_ = {type, url};
}

void ShareData::setTitle(const std::string& platform, const std::string& title) {
    CallRecord::shared().add("SocialShareKit", "setTitle", {platform, title});
    // operator[] creates the platform's entry on first use; a later setURL on the same platform
    // keeps this title.
    platforms_[platform].title = title;
}

void ShareData::setURL(const std::string& platform, const std::string& url) {
    CallRecord::shared().add("SocialShareKit", "setURL", {platform, url});
    platforms_[platform].url = url;
}

SharePlatformData ShareData::platformData(const std::string& platform) const {
    auto it = platforms_.find(platform);
    // An unknown platform yields empty title and url and does not add an entry.
    return it == platforms_.end() ? SharePlatformData{} : it->second;
}

SocialShareKit& SocialShareKit::sharedInstance() { return instance().get(); }

void SocialShareKit::setAppKey(const std::string& appKey) {
    CallRecord::shared().add("SocialShareKit", "setAppKey", {appKey});
    appKey_ = appKey;
}

void SocialShareKit::setWXAppId(const std::string& appId, const std::string& appSecret, const std::string& url) {
    // Only logged: the ids, secret and URL are not stored anywhere.
    CallRecord::shared().add("SocialShareKit", "setWXAppId", {appId, appSecret, url});
}

void SocialShareKit::setQQWithAppId(const std::string& appId, const std::string& appKey, const std::string& url) {
    CallRecord::shared().add("SocialShareKit", "setQQWithAppId", {appId, appKey, url});
}

void SocialShareKit::presentSnsIconSheetView(const std::shared_ptr<ui::ViewController>& presenter,
                                             const std::string& appKey, const std::string& shareText,
                                             const std::shared_ptr<ui::Image>& shareImage,
                                             const std::vector<std::string>& platforms,
                                             std::weak_ptr<SocialUIDelegate> delegate) {
    CallRecord::shared().add("SocialShareKit", "presentSnsIconSheetView",
                             {objectName(presenter), appKey, shareText, objectName(shareImage), names(platforms),
                              delegate.expired() ? "(null)" : "delegate"});
    // A new sheet replaces any earlier one. The presenter is kept only as its class name and the
    // image only as a flag, and the delegate stays weak.
    sheet_ = ShareSheet{presenter ? presenter->className() : "(null)", appKey, shareText, shareImage != nullptr,
                        platforms, std::move(delegate)};
}

bool SocialShareKit::choosePlatformInShareSheet(const std::string& platform, long responseCode) {
    if (!sheet_) return false;
    // The delegate is copied out before reset() destroys the sheet. Clearing the sheet first makes
    // a second choose call return false.
    auto delegate = sheet_->delegate;
    sheet_.reset();
    SocialResponse response{responseCode, platform, fnd::Dictionary{{platform, ""}}};
    fnd::dispatch::mainQueue().async([delegate, response] {
        // The delegate is locked only when the block runs, so a delegate released in the meantime
        // hears nothing.
        if (auto d = delegate.lock()) d->didFinishShare(response);
    });
    return true;
}

void SocialShareKit::postSNSWithTypes(const std::vector<std::string>& platforms, const std::string& content,
                                      const std::shared_ptr<ui::Image>& image,
                                      const std::optional<ShareURLResource>& resource,
                                      const std::shared_ptr<ui::ViewController>& presenter, Completion completion) {
    CallRecord::shared().add(
        "SocialShareKit", "postSNSWithTypes",
        {names(platforms), content, objectName(image),
         resource ? fnd::Value(fnd::Dictionary{{"type", static_cast<long>(resource->type)}, {"url", resource->url}})
                  : fnd::Value(),
         objectName(presenter)});
    // The call is still logged, but with no post answer set or an empty completion, nothing ever
    // answers.
    if (!postAnswer_ || !completion) return;
    // platformName is the first platform, or empty for an empty list; data gets one empty entry
    // per platform, and repeated names collapse into one.
    SocialResponse response{*postAnswer_, platforms.empty() ? "" : platforms.front(), {}};
    for (const auto& p : platforms) response.data[p] = "";
    fnd::dispatch::mainQueue().async([completion = std::move(completion), response] { completion(response); });
}

void SocialShareKit::login(const std::string& platform, const std::shared_ptr<ui::ViewController>& presenter,
                           Completion completion) {
    CallRecord::shared().add("SocialShareKit", "login", {platform, objectName(presenter)});
    auto it = loginAnswers_.find(platform);
    // The stored answer is not erased here, so each later login for the same platform gets it
    // again.
    if (it == loginAnswers_.end()) return;  // the user has not come back from the other app
    // Named copies, not a structured binding: a lambda may not capture those
    // before C++20, and the fuzz build's clang is older than that rule.
    const auto code = it->second.first;
    auto account = it->second.second;
    // The account's platformName is always set to the requested platform, whatever the test
    // stored.
    account.platformName = platform;
    std::weak_ptr<SocialShareKit> weak = instance().exists() ? instance().ptr() : nullptr;
    fnd::dispatch::mainQueue().async([weak, platform, code, account, completion = std::move(completion)] {
        auto self = weak.lock();
        // If the shared instance is gone by the time the block runs, the completion is not called
        // at all.
        if (!self) return;
        SocialResponse response{code, platform, {}};
        // Only code 200 stores the account and fills data. For example, a cancel (5010) reaches
        // the completion with empty data, and accounts() stays unchanged.
        if (code == SocialResponseSuccess) {
            self->accounts_[platform] = account;
            response.data[platform] = accountRecord(account);
        }
        if (completion) completion(response);
    });
}

bool SocialShareKit::handleOpenURL(const fnd::URL& url) {
    CallRecord::shared().add("SocialShareKit", "handleOpenURL", {url.absoluteString()});
    // Both overloads only log the call and return the flag a test set; the URL is not parsed.
    return handlesURLs_;
}

bool SocialShareKit::handleOpenURL(const fnd::URL& url, std::weak_ptr<WXApiDelegate> wxDelegate) {
    CallRecord::shared().add("SocialShareKit", "handleOpenURL",
                             {url.absoluteString(), wxDelegate.expired() ? "(null)" : "delegate"});
    return handlesURLs_;
}

void SocialShareKit::setLoginAnswer(const std::string& platform, long responseCode, SocialAccount account) {
    // Replaces any earlier answer for this platform.
    loginAnswers_[platform] = {responseCode, std::move(account)};
}

}  // namespace svc
