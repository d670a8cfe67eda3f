/*
 * Builds the Alipay authorisation string from APAuthV2Info's optional fields, and refuses unless
 * appID and pid each measure 16 by fnd::utf16::length.
 */
#include "app/alipay/APAuthV2Info.h"

#include "foundation/Utf16.h"

namespace dravo {

namespace {
bool hasSixteenCharacters(const std::optional<std::string>& value) {
    return value && fnd::utf16::length(*value) == 16;
}
}  // namespace

std::optional<std::string> APAuthV2Info::description() const {
    if (!hasSixteenCharacters(appID) || !hasSixteenCharacters(pid)) return std::nullopt;
    // Each entry refers to a member, so the table is valid only during this call; an absent member
    // is written as the fixed text beside it.
    const struct {
        const char* key;
        const std::optional<std::string>& value;
        const char* fallback;
    } items[] = {
        {"app_id", appID, ""},
        {"pid", pid, ""},
        {"apiname", apiName, "com.alipay.account.auth"},
        {"app_name", appName, "mc"},
        {"biz_type", bizType, "openservice"},
        {"product_id", productID, "WAP_FAST_LOGIN"},
        {"scope", scope, "kuaijie"},
        {"target_id", targetID, "20141225xxxx"},
        {"auth_type", authType, "AUTHACCOUNT"},
        {"sign_date", signDate, "2014-12-25 00:00:00"},
        {"service", service, "mobile.securitypay.pay"},
    };
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += '&';
        text += item.key;
        text += "=\"";
        // Values are copied as they are; with only appID and pid set, the text starts
        // app_id="..."&pid="..."&apiname="com.alipay.account.auth".
        text += item.value ? *item.value : std::string(item.fallback);
        text += '"';
    }
    return text;
}

}  // namespace dravo
