#pragma once
// The app's compiled-in configuration: app keys, ids, redirect URL, salts,
// payment keys, the API base and the web base. Everything is read from one
// settings file at start-up (a JSON object of strings); the test harness fills
// it with test values. Secrets have no value in the source: a feature that
// finds its secret missing reports it as its own design says.
#include <map>
#include <string>

namespace dravo {

class AppConfig {
public:
    static AppConfig& shared();

    // Merges the settings of a JSON object file ({"key": "value"}; numbers and
    // booleans are kept as their text, except for the settings below, which
    // are text only). False, with the reason in `why` (or, for a caller that
    // takes no reason, in a log line), when the file is unreadable or not an
    // object, when a value is of a kind its setting cannot take (a list or an
    // object anywhere; a number or a boolean for a text-only setting: an app
    // key of 5 names no app), and when it is not the user's own: a symbolic
    // link, a file of another user or one that group or others may write
    // (whoever can change it chooses the API base the token is sent to).
    // Nothing is changed then.
    bool loadFromFile(const std::string& path, std::string* why = nullptr);

    // The value for key, or empty when unset.
    std::string get(const std::string& key) const;
    bool has(const std::string& key) const;
    void set(const std::string& key, std::string value);
    void clear();

private:
    std::map<std::string, std::string> values_;
};

// Setting names. Add a constant here for each setting a class reads, and to
// kTextSettings when it holds text.
namespace config {
inline constexpr const char* ApiBase = "api.base";  // e.g. "http://127.0.0.1:8080/cgi"
inline constexpr const char* WebBase = "web.base";  // the service detail pages' host
// The Alipay merchant's order-signing key: base64 of a PKCS #8 DER RSA private
// key on one line. A secret: it is handed to the signer in memory and never
// written to a file or the log.
inline constexpr const char* AlipayPrivateKey = "alipay.privateKey";
// The Alipay merchant's partner id (16 digits), seller account (an e-mail
// address) and the payment vendor's mobile site (a host name), written into
// every order.
inline constexpr const char* AlipayPartner = "alipay.partner";
inline constexpr const char* AlipaySeller = "alipay.seller";
inline constexpr const char* AlipayShowUrl = "alipay.showUrl";
// WeChat Pay: the merchant id (10 digits) and the API key that ends every sign
// string (a secret: 32 upper-case letters and digits, never logged).
inline constexpr const char* WeChatPayMerchantId = "wechatPay.merchantId";
inline constexpr const char* WeChatPayApiKey = "wechatPay.apiKey";
// The WeChat Pay demo server's origin, e.g. "https://wxpay.example".
inline constexpr const char* WeChatPayDemoServer = "wechatPay.demoServer";
// The bridge's hashing salts (secrets): printable ASCII of 10, 12 and 15
// characters. Never logged.
inline constexpr const char* PasswordSalt = "salt.password";      // login and registration hashes
inline constexpr const char* LoginSalt = "salt.login";            // second step of the login hash
inline constexpr const char* RenewTokenSalt = "salt.renewToken";  // token renewal hash
// The outside services registered at launch. The app key serves the share
// library, analytics and the share sheets; secrets are never logged.
inline constexpr const char* ShareAppKey = "share.appKey";            // 24 lowercase hex digits
inline constexpr const char* ShareRedirectURL = "share.redirectURL";  // the share vendor's social page
inline constexpr const char* WeChatAppId = "wechat.appId";            // "wx" and 16 lowercase hex digits
inline constexpr const char* WeChatAppSecret = "wechat.appSecret";    // secret: 32 lowercase hex digits
inline constexpr const char* QqAppId = "qq.appId";                    // 10 digits
inline constexpr const char* QqAppKey = "qq.appKey";                  // secret: 16 letters and digits
inline constexpr const char* ImAppKey = "im.appKey";                  // "org#app"
// The IM account the platform's server side writes from: only its messages may
// mark a contract notice ("sendtype" "contract"). Unset, no message does.
inline constexpr const char* ImServiceAccount = "im.serviceAccount";
// The customer-service kit's enterprise key (secret: 32 lowercase hex digits).
inline constexpr const char* CustomerServiceKey = "customerService.enterpriseKey";
// The home screen's leftover test action: the IM test account (a secret, also
// its password) and the group it opens.
inline constexpr const char* TestImAccount = "test.imAccount";
inline constexpr const char* TestGroupId = "test.groupId";

// The settings above that hold text: each refuses a number or a boolean.
inline constexpr const char* kTextSettings[] = {
    ApiBase, WebBase, AlipayPrivateKey, AlipayPartner, AlipaySeller, AlipayShowUrl, WeChatPayMerchantId,
    WeChatPayApiKey, WeChatPayDemoServer, PasswordSalt, LoginSalt, RenewTokenSalt, ShareAppKey, ShareRedirectURL,
    WeChatAppId, WeChatAppSecret, QqAppId, QqAppKey, ImAppKey, ImServiceAccount, CustomerServiceKey, TestImAccount,
    TestGroupId,
};
}  // namespace config

}  // namespace dravo
