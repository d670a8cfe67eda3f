/*
 * Checks fnd::URL parsing, resolving a reference against a base, file URLs and the
 * percent-encoding helpers. Resolution is tested with the normal and abnormal example sets named
 * for RFC 3986, against their base. Parsing is strict: text with characters that need escaping,
 * broken escapes or a bad port gives no URL. The accessors decode the path but return the query as
 * written.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/URL.h"

using fnd::URL;

namespace {

// Parses the base first and reports "<bad base>" if that fails, so a failing case tells a rejected
// base apart from a rejected reference, which gives "<nothing>".
std::string resolve(const std::string& ref, const std::string& base) {
    auto b = URL::URLWithString(base);
    if (!b) return "<bad base>";
    auto r = URL::URLWithString(ref, *b);
    return r ? r->absoluteString() : "<nothing>";
}

TEST(URLResolve, ApiPathsUnderTheBase) {
    // Without a trailing slash the base's last segment is replaced; with one, the path goes below it.
    EXPECT_EQ(resolve("service/x", "http://h/cgi"), "http://h/service/x");
    EXPECT_EQ(resolve("service/x", "http://h/cgi/"), "http://h/cgi/service/x");
    EXPECT_EQ(resolve("service/contractmanage.aspx?type=send", "http://127.0.0.1:8080/cgi/"),
              "http://127.0.0.1:8080/cgi/service/contractmanage.aspx?type=send");
    // A reference that starts with "/" replaces the whole base path, whatever the base ends with.
    EXPECT_EQ(resolve("/test/testwxpay.aspx", "http://h/cgi/"), "http://h/test/testwxpay.aspx");
    // A base with an empty path resolves as if its path were "/".
    EXPECT_EQ(resolve("x", "http://h"), "http://h/x");
}

TEST(URLResolve, Rfc3986NormalExamples) {
    const std::string base = "http://a/b/c/d;p?q";
    struct Case {
        const char* ref;
        const char* expected;
    };
    const Case cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
    };
    // The reference is quoted in the failure message so that the "" and "." cases stay visible.
    for (const auto& c : cases) EXPECT_EQ(resolve(c.ref, base), c.expected) << '"' << c.ref << '"';
}

TEST(URLResolve, Rfc3986AbnormalExamples) {
    const std::string base = "http://a/b/c/d;p?q";
    struct Case {
        const char* ref;
        const char* expected;
    };
    const Case cases[] = {
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    // ".." segments beyond the root are dropped. Dot segments inside a query or fragment are kept
    // as they are. "http:g" stays a URL of its own rather than being merged with the base.
    for (const auto& c : cases) EXPECT_EQ(resolve(c.ref, base), c.expected) << '"' << c.ref << '"';
}

TEST(URLResolve, RefusesReferencesThatAreNotURLs) {
    // A space, raw non-ASCII text, an invalid escape or a non-numeric port makes the reference
    // itself unparsable, so nothing is resolved.
    EXPECT_EQ(resolve("a b", "http://h/cgi/"), "<nothing>");
    EXPECT_EQ(resolve("中文", "http://h/cgi/"), "<nothing>");
    EXPECT_EQ(resolve("%zz", "http://h/cgi/"), "<nothing>");
    EXPECT_EQ(resolve("//h:port/x", "http://h/cgi/"), "<nothing>");
}

TEST(URLParse, Parts) {
    auto url = URL::URLWithString("https://user:pw@Example.com:8443/a%20b/%E4%B8%AD/?tok=a%26b&sid=1&x#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    // The host keeps its original letter case.
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a b/中");
    // path() decodes escapes, while query() returns the text as written. queryItems below decodes
    // each name and value, and an item without "=" gets an empty value.
    EXPECT_EQ(url->query(), "tok=a%26b&sid=1&x");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_FALSE(url->isFileURL());
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(url->queryItems(), (Items{{"tok", "a&b"}, {"sid", "1"}, {"x", ""}}));

    auto bare = URL::URLWithString("DravoAppAlipay://safepay/?resultStatus=9000");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->scheme(), "DravoAppAlipay");
    EXPECT_EQ(bare->host(), "safepay");
    // With no port in the text, port() is nullopt, not a default for the scheme.
    EXPECT_EQ(bare->port(), std::nullopt);
    EXPECT_EQ(bare->path(), "/");

    auto v6 = URL::URLWithString("http://[::1]:8080/cgi");
    ASSERT_TRUE(v6);
    // The brackets around an IPv6 literal are not part of host().
    EXPECT_EQ(v6->host(), "::1");
    EXPECT_EQ(v6->port(), 8080);

    // Text without a scheme still parses, as a relative URL with an empty scheme and host.
    auto relative = URL::URLWithString("service/x?y=1");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->scheme(), "");
    EXPECT_EQ(relative->host(), "");
    EXPECT_EQ(relative->path(), "service/x");

    // A path whose escapes are not text reads as empty rather than as broken bytes.
    EXPECT_EQ(URL::URLWithString("http://h/%FF")->path(), "");
}

TEST(URLParse, RefusesTextThatIsNotAURL) {
    // Each string breaks one rule: empty or blank text, an unescaped space, quote, angle bracket
    // or non-ASCII character, a truncated or non-hex escape, a second "#", a port of 99999 or with
    // letters, a scheme that starts with a digit or is empty, or a control character.
    const char* cases[] = {
        "", " ", "http://h/a b", "http://h/中文", "http://h/%", "http://h/%4", "http://h/%gg",
        "http://h/a\"b", "http://h/<x>", "http://h/a#b#c", "http://h:99999/", "http://h:8x/", "1http://h/",
        "http://h/\n", ":nothing",
    };
    for (const char* text : cases) EXPECT_FALSE(URL::URLWithString(text)) << '"' << text << '"';
}

TEST(URLFile, PathsAreEncoded) {
    // fileURLWithPath percent-encodes the path in absoluteString, and path() decodes it again. "?"
    // and "#" stay part of the path, and a relative path comes back starting with "/".
    URL url = URL::fileURLWithPath("/tmp/Documents/合同 v1.doc");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.absoluteString(), "file:///tmp/Documents/%E5%90%88%E5%90%8C%20v1.doc");
    EXPECT_EQ(url.path(), "/tmp/Documents/合同 v1.doc");
    EXPECT_EQ(URL::fileURLWithPath("/a/b?c#d").path(), "/a/b?c#d");
    EXPECT_EQ(URL::fileURLWithPath("relative.txt").path().front(), '/');
}

TEST(URLEncoding, QueryValues) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    const Case cases[] = {
        {"中文", "%E4%B8%AD%E6%96%87"},
        {"&=+", "%26%3D%2B"},
        {"a b/c?d", "a%20b%2Fc%3Fd"},
        {"Aa0-._~", "Aa0-._~"},
        {"100%", "100%25"},
        {"ab+/cd==", "ab%2B%2Fcd%3D%3D"},  // a base64 signature
        {"", ""},
    };
    // Each pair is checked in both directions, so percentDecode must undo percentEncodeQueryValue.
    // Only letters, digits and "-._~" stay literal.
    for (const auto& c : cases) {
        EXPECT_EQ(URL::percentEncodeQueryValue(c.text), c.encoded) << c.text;
        EXPECT_EQ(URL::percentDecode(c.encoded), c.text) << c.encoded;
    }
    // A value carrying "&" and "=" stays one query item.
    auto url = URL::URLWithString("http://h/p?q=" + URL::percentEncodeQueryValue("a&b=c+d") + "&n=1");
    ASSERT_TRUE(url);
    // Escaping "&", "=" and "+" keeps them from being read as separators, so splitting the query
    // gives exactly two items.
    ASSERT_EQ(url->queryItems().size(), 2u);
    EXPECT_EQ(url->queryItems()[0].second, "a&b=c+d");
}

TEST(URLEncoding, WholeURLsAndDecoding) {
    // percentEncodeURL keeps URL syntax characters and valid escapes such as %41, but escapes
    // spaces, non-ASCII bytes and any "%" that does not start an escape.
    EXPECT_EQ(URL::percentEncodeURL("http://h/搜索?q=a b&x=%41"), "http://h/%E6%90%9C%E7%B4%A2?q=a%20b&x=%41");
    EXPECT_EQ(URL::percentEncodeURL("50% off"), "50%25%20off");
    EXPECT_TRUE(URL::URLWithString(URL::percentEncodeURL("http://h/合同 \"1\".pdf")));
    // Decoding accepts lowercase hex, leaves a trailing "%" or a half escape like "%2" as literal
    // text, and does not turn "+" into a space.
    EXPECT_EQ(URL::percentDecode("%e4%b8%ad%"), "中%");
    EXPECT_EQ(URL::percentDecode("a+b%2"), "a+b%2");
}

}  // namespace
