#include "im/ImCodec.h"

#include <algorithm>
#include <array>
#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/ValueDepth.h"

namespace im {

using json = nlohmann::json;

namespace {

std::string trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Integral doubles are written without a fraction ("120", not "120.0").
json number(double d) {
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.0e15) return static_cast<long long>(d);
    if (!std::isfinite(d)) return 0;
    return d;
}

// How doubles are written. On the wire a whole double loses its fraction, as
// peers have always read it; the store keeps every double a double ("6.0",
// "-0.0"), so that a message loads back as it was received.
enum class Doubles { Wire, Kept };

json toJson(const fnd::Value& v, Doubles doubles = Doubles::Wire) {
    using T = fnd::Value::Type;
    switch (v.type()) {
    case T::Absent:
    case T::Null:
    case T::Object: return nullptr;
    case T::Bool: return v.boolValue();
    case T::Integer: return v.integerValue();
    case T::Double: {
        const double d = v.doubleValue();
        if (doubles == Doubles::Wire || !std::isfinite(d)) return number(d);
        return d;
    }
    case T::String: return *v.asString();
    case T::Data: return ImCodec::base64Encode(*v.asData());
    case T::Array: {
        json a = json::array();
        for (const auto& e : *v.asArray())
            if (!e.isAbsent()) a.push_back(toJson(e, doubles));
        return a;
    }
    case T::Dictionary: {
        json o = json::object();
        for (const auto& [k, e] : *v.asDictionary())
            if (!e.isAbsent()) o[k] = toJson(e, doubles);
        return o;
    }
    }
    return nullptr;
}

fnd::Value fromJson(const json& j) {
    switch (j.type()) {
    case json::value_t::null: return fnd::Value::null();
    case json::value_t::boolean: return fnd::Value(j.get<bool>());
    case json::value_t::number_integer: return fnd::Value(j.get<long long>());
    case json::value_t::number_unsigned: return fnd::Value(j.get<unsigned long long>());
    case json::value_t::number_float: return fnd::Value(j.get<double>());
    case json::value_t::string: return fnd::Value(j.get<std::string>());
    case json::value_t::array: {
        fnd::Array a;
        for (const auto& e : j) a.push_back(fromJson(e));
        return fnd::Value(std::move(a));
    }
    case json::value_t::object: {
        fnd::Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d.emplace(it.key(), fromJson(it.value()));
        return fnd::Value(std::move(d));
    }
    default: return fnd::Value();
    }
}

// JSON text the stanza writer passes as it is: bytes that are not UTF-8 are
// replaced, controls escaped, and the two noncharacters XML forbids (U+FFFE,
// U+FFFF, which a pasted text may hold) escaped as "\uFFFE" and "\uFFFF", so that
// the text arrives as it was written. In the UTF-8 that is left, their bytes
// stand for nothing else, and they occur only inside strings.
std::string dump(const json& j) {
    std::string out = j.dump(-1, ' ', false, json::error_handler_t::replace);
    if (out.find("\xEF\xBF") == std::string::npos) return out;
    std::string escaped;
    escaped.reserve(out.size() + 8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < out.size() &&
            (out[i + 2] == '\xBE' || out[i + 2] == '\xBF')) {
            escaped += out[i + 2] == '\xBE' ? "\\ufffe" : "\\uffff";
            i += 2;
        } else {
            escaped += out[i];
        }
    }
    return escaped;
}

// Peers' JSON nested past fnd::Value's limit is refused while it is parsed:
// every later step (copies, conversion, the store) walks it by recursion.
struct TooDeep : std::exception {};

json parseLimited(const std::string& text) {
    return json::parse(text, [](int depth, json::parse_event_t, json&) {
        if (depth > fnd::kMaxValueDepth) throw TooDeep();
        return true;
    });
}

// A member's value as text, whole number or real; absent, null, objects and
// arrays read as "" and 0.
std::string strOf(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number() || v.is_boolean()) return v.dump();
    return {};
}

long long integerOf(const json& v) {
    if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>();
    if (v.is_number_float()) {
        double d = v.get<double>();
        return std::isfinite(d) && std::fabs(d) < 9.0e18 ? static_cast<long long>(d) : 0;
    }
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_string()) return fnd::Value(v.get<std::string>()).integerValue();
    return 0;
}

double realOf(const json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return fnd::Value(v.get<std::string>()).doubleValue();
    return 0;
}

std::string str(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? std::string() : strOf(*it);
}

bool has(const json& o, const char* key) { return o.find(key) != o.end(); }

long long integer(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? 0 : integerOf(*it);
}

double real(const json& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? 0 : realOf(*it);
}

ImSize sizeOf(const json& o) {
    auto it = o.find("size");
    if (it == o.end() || !it->is_object()) return {};
    return {real(*it, "width"), real(*it, "height")};
}

json bodyJson(const ImMessageBody::Fields& f) {
    json b = json::object();
    b["type"] = ImCodec::wireNameForBodyType(f.type);
    auto setIf = [&](const char* k, const std::string& v) {
        if (!v.empty()) b[k] = v;
    };
    auto sizeJson = [](ImSize s) { return json{{"width", number(s.width)}, {"height", number(s.height)}}; };
    switch (f.type) {
    case ImMessageBodyType::Text: b["msg"] = f.text; break;
    case ImMessageBodyType::Image:
        setIf("url", f.remotePath);
        setIf("filename", f.displayName);
        setIf("secret", f.secret);
        setIf("thumb", f.thumbnailRemotePath);
        setIf("thumb_secret", f.thumbnailSecret);
        b["size"] = sizeJson(f.size);
        b["file_length"] = f.fileLength;
        break;
    case ImMessageBodyType::Video:
        setIf("url", f.remotePath);
        setIf("filename", f.displayName);
        setIf("secret", f.secret);
        setIf("thumb_secret", f.thumbnailSecret);
        setIf("thumb", f.thumbnailRemotePath);
        b["length"] = f.duration;
        b["file_length"] = f.fileLength;
        b["size"] = sizeJson(f.size);
        break;
    case ImMessageBodyType::Location:
        setIf("addr", f.address);
        b["lat"] = number(f.latitude);
        b["lng"] = number(f.longitude);
        break;
    case ImMessageBodyType::Voice:
        setIf("url", f.remotePath);
        setIf("filename", f.displayName);
        setIf("secret", f.secret);
        b["length"] = f.duration;
        b["file_length"] = f.fileLength;
        break;
    case ImMessageBodyType::File:
        setIf("url", f.remotePath);
        setIf("filename", f.displayName);
        setIf("secret", f.secret);
        b["file_length"] = f.fileLength;
        break;
    case ImMessageBodyType::Command: {
        b["action"] = f.action;
        if (!f.params.empty()) b["param"] = toJson(fnd::Value(f.params));
        break;
    }
    }
    return b;
}

std::shared_ptr<ImMessageBody> readBody(json o) {
    // Null members count as missing.
    for (auto it = o.begin(); it != o.end();) {
        if (it->is_null()) it = o.erase(it);
        else ++it;
    }
    auto it = o.find("type");
    if (it == o.end() || !it->is_string()) return nullptr;
    auto type = ImCodec::bodyTypeForWireName(it->get<std::string>());
    if (!type) return nullptr;
    ImMessageBody::Fields f;
    f.type = *type;
    f.attachmentState = ImAttachmentState::NotStarted;
    f.thumbnailState = ImAttachmentState::NotStarted;
    switch (*type) {
    case ImMessageBodyType::Text: f.text = str(o, "msg"); break;
    case ImMessageBodyType::Image:
        f.remotePath = str(o, "url");
        f.displayName = str(o, "filename");
        f.secret = str(o, "secret");
        f.thumbnailRemotePath = has(o, "thumb") ? str(o, "thumb") : f.remotePath;
        f.thumbnailSecret = has(o, "thumb_secret") ? str(o, "thumb_secret") : f.secret;
        f.size = sizeOf(o);
        f.thumbnailSize = ImMessageBody::thumbnailSizeFor(f.size);
        f.fileLength = integer(o, "file_length");
        break;
    case ImMessageBodyType::Video:
        f.remotePath = str(o, "url");
        f.displayName = str(o, "filename");
        f.secret = str(o, "secret");
        f.thumbnailRemotePath = str(o, "thumb");
        f.thumbnailSecret = has(o, "thumb_secret") ? str(o, "thumb_secret") : f.secret;
        f.duration = static_cast<long>(integer(o, "length"));
        f.fileLength = integer(o, "file_length");
        f.size = sizeOf(o);
        break;
    case ImMessageBodyType::Location:
        f.address = str(o, "addr");
        f.latitude = real(o, "lat");
        f.longitude = real(o, "lng");
        break;
    case ImMessageBodyType::Voice:
        f.remotePath = str(o, "url");
        f.displayName = str(o, "filename");
        f.secret = str(o, "secret");
        f.duration = static_cast<long>(integer(o, "length"));
        f.fileLength = integer(o, "file_length");
        break;
    case ImMessageBodyType::File:
        f.remotePath = str(o, "url");
        f.displayName = str(o, "filename");
        f.secret = str(o, "secret");
        f.fileLength = integer(o, "file_length");
        break;
    case ImMessageBodyType::Command: {
        f.action = str(o, "action");
        auto p = o.find("param");
        if (p != o.end() && p->is_array()) {
            auto v = fromJson(*p);
            if (auto a = v.asArray()) f.params = *a;
        }
        break;
    }
    }
    return std::make_shared<ImMessageBody>(std::move(f));
}

}  // namespace

// ---- addresses

std::string ImCodec::userAddress(const ImAddressing& a, const std::string& user) {
    return a.appKey + "_" + user + "@" + a.chatDomain;
}

std::string ImCodec::groupAddress(const ImAddressing& a, const std::string& groupId) {
    return a.appKey + "_" + groupId + "@" + a.groupDomain;
}

std::string ImCodec::memberAddress(const ImAddressing& a, const std::string& groupId, const std::string& nickname) {
    return groupAddress(a, groupId) + "/" + nickname;
}

ImAddress ImCodec::parseAddress(const ImAddressing& a, const std::string& address) {
    ImAddress out;
    std::string bare = address;
    auto slash = bare.find('/');
    if (slash != std::string::npos) {
        out.resource = bare.substr(slash + 1);
        bare = bare.substr(0, slash);
    }
    // The service's accounts and rooms alone have names: the app key's prefix
    // on the chat or the group domain. Any other server's account, or one
    // without the prefix, names nobody here (the server may fold case).
    auto at = bare.rfind('@');
    if (at == std::string::npos) return out;
    const std::string domain = lower(bare.substr(at + 1));
    const bool group = !a.groupDomain.empty() && domain == lower(a.groupDomain);
    const bool chat = !a.chatDomain.empty() && domain == lower(a.chatDomain);
    const std::string prefix = lower(a.appKey + "_");
    if ((!group && !chat) || at < prefix.size() || lower(bare.substr(0, prefix.size())) != prefix) return out;
    out.isGroup = group;
    out.name = bare.substr(prefix.size(), at - prefix.size());
    return out;
}

bool ImCodec::isServiceAddress(const ImAddressing& a, const std::string& address) {
    std::string bare = address.substr(0, address.find('/'));
    return !a.chatDomain.empty() && lower(bare) == lower(a.chatDomain);
}

// ---- payload

std::string ImCodec::payload(const ImMessage& message, const std::string& groupNickname) {
    auto r = message.record();
    json p = json::object();
    std::string from = r.from;
    if (r.messageType != ImMessageType::Chat && !groupNickname.empty()) from = groupNickname;
    if (!from.empty()) p["from"] = from;
    if (!r.to.empty()) p["to"] = r.to;
    json bodies = json::array();
    for (const auto& b : message.bodies())
        if (b) bodies.push_back(bodyJson(b->fields()));
    p["bodies"] = bodies;
    if (r.ext) p["ext"] = toJson(fnd::Value(*r.ext));
    return dump(p);
}

std::optional<ImStanza> ImCodec::messageStanza(const ImAddressing& a, const ImMessage& message,
                                               const std::string& payload, const fnd::Data& key) {
    if (payload.empty()) return std::nullopt;
    auto r = message.record();
    bool group = r.messageType != ImMessageType::Chat;
    ImStanza s("message");
    s.attr("type", group ? "groupchat" : "chat");
    s.attr("to", group ? groupAddress(a, r.to) : userAddress(a, r.to));
    s.attr("id", r.messageId);
    if (r.isEncrypted) {
        auto sealed = encrypt(payload, key);
        if (!sealed) return std::nullopt;
        s.add(ImStanza("body").text(*sealed));
        s.add(ImStanza("encrypt"));
    } else {
        s.add(ImStanza("body").text(payload));
    }
    if (r.messageType == ImMessageType::ChatRoom)
        s.add(ImStanza("roomtype").attr("xmlns", kRoomTypeNamespace).attr("type", "chatroom"));
    return s;
}

std::shared_ptr<ImMessage> ImCodec::readMessage(const ImStanza& stanza, const ReadContext& c, long long timestamp) {
    const ImStanza* body = stanza.child("body");
    if (!body) return nullptr;
    std::string text = body->text();
    bool encrypted = stanza.child("encrypt") != nullptr;
    if (encrypted) {
        auto plain = decrypt(text, c.key);
        if (!plain) return nullptr;
        text = std::move(*plain);
    }
    auto message = readPayload(text, stanza, c, timestamp);
    // Its attachments were sealed with the same key.
    if (message && encrypted) message->setRequireEncryption(true);
    return message;
}

std::shared_ptr<ImMessage> ImCodec::readPayload(const std::string& text, const ImStanza& stanza, const ReadContext& c,
                                                long long timestamp) {
    json p;
    try {
        p = parseLimited(text);
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!p.is_object()) return nullptr;
    auto fromIt = p.find("from");
    auto toIt = p.find("to");
    if ((fromIt != p.end() && fromIt->is_null()) || (toIt != p.end() && toIt->is_null())) return nullptr;

    ImMessage::Record r;
    r.messageId = stanza.attrOr("id");
    r.timestamp = timestamp;
    r.deliveryState = ImDeliveryState::Delivered;
    const ImStanza* roomtype = stanza.child("roomtype");
    if (roomtype && roomtype->attrOr("type") == "chatroom") r.messageType = ImMessageType::ChatRoom;
    else if (stanza.attrOr("type") == "groupchat") r.messageType = ImMessageType::GroupChat;
    else r.messageType = ImMessageType::Chat;

    std::string from = trim(str(p, "from"));
    std::string to = trim(str(p, "to"));
    ImAddress sender = parseAddress(c.addressing, stanza.attrOr("from"));
    if (r.messageType == ImMessageType::Chat) {
        // A payload may only speak for the account that sent the stanza.
        if (sender.name.empty() || lower(from) != lower(sender.name) || sender.isGroup) return nullptr;
        r.from = from;
        r.to = to;
        bool own = !c.me.empty() && lower(from) == lower(c.me);
        r.conversationChatter = own ? to : from;
        r.isRead = own;
    } else {
        // Only the room itself relays its messages: they are filed under the
        // room that sent the stanza, and a payload naming another room is one
        // member planting messages in a group it may not speak in.
        if (!sender.isGroup || sender.name.empty()) return nullptr;
        if (!to.empty() && lower(to) != lower(sender.name)) return nullptr;
        std::string room = to.empty() ? sender.name : to;
        r.from = room;
        r.to = c.me;
        r.groupSenderName = !sender.resource.empty() ? sender.resource : from;
        r.conversationChatter = room;
    }

    ImMessage::Bodies bodies;
    auto bIt = p.find("bodies");
    if (bIt != p.end() && bIt->is_array())
        for (const auto& e : *bIt)
            if (e.is_object())
                if (auto b = readBody(e)) bodies.push_back(std::move(b));
    auto eIt = p.find("ext");
    if (eIt != p.end() && eIt->is_object()) {
        auto v = fromJson(*eIt);
        if (auto d = v.asDictionary()) r.ext = *d;
    }
    return std::make_shared<ImMessage>(std::move(r), std::move(bodies));
}

// ---- receipts

namespace {

// The frame every receipt and answer shares.
ImStanza messageTo(const std::string& to, const std::string& id) {
    ImStanza s("message");
    s.attr("to", to).attr("id", id);
    return s;
}

// An acknowledgement of a message: its id as the body and in the receipt element.
ImStanza acknowledgement(const std::string& to, const std::string& messageId, const std::string& element) {
    ImStanza s = messageTo(to, messageId);
    s.add(ImStanza("body").text(messageId));
    s.add(ImStanza(element).attr("xmlns", kReceiptsNamespace).attr("id", messageId));
    return s;
}

}  // namespace

ImStanza ImCodec::receivedReceipt(const std::string& to, const std::string& id) {
    ImStanza s = messageTo(to, id);
    s.add(ImStanza("received").attr("xmlns", kReceiptsNamespace).attr("id", id));
    return s;
}

ImStanza ImCodec::releaseToService(const ImAddressing& a, const std::string& from, const std::string& id) {
    ImStanza s("message");
    s.attr("to", a.chatDomain);
    s.add(ImStanza("release").attr("xmlns", kKeepingNamespace).attr("id", id).attr("from", from));
    return s;
}

ImStanza ImCodec::readAck(const std::string& to, const std::string& messageId) {
    return acknowledgement(to, messageId, "acked");
}

ImStanza ImCodec::deliveryAck(const std::string& to, const std::string& messageId) {
    return acknowledgement(to, messageId, "delivery");
}

ImStanza ImCodec::serverConfirmation(const std::string& to, const std::string& id, const std::string& mid) {
    ImStanza s = messageTo(to, id);
    s.add(ImStanza("body").text(id));
    ImStanza received("received");
    received.attr("xmlns", kReceiptsNamespace);
    if (!mid.empty()) received.attr("mid", mid);
    s.add(received.text(id));
    return s;
}

ImStanza ImCodec::errorAnswer(const std::string& to, const std::string& id, long xmppCode) {
    ImStanza s = messageTo(to, id);
    s.attr("type", "error");
    s.add(ImStanza("error").attr("code", std::to_string(xmppCode)).attr("type", "cancel"));
    return s;
}

long ImCodec::errorCodeForServerError(long xmppCode) {
    switch (xmppCode) {
    case 408: return static_cast<long>(ImErrorCode::ForbiddenWords);
    case 406:
    case 404: return static_cast<long>(ImErrorCode::NoPermission);
    case 500: return static_cast<long>(ImErrorCode::SendingLimited);
    case 506: return static_cast<long>(ImErrorCode::BlockedByPeer);
    default: return static_cast<long>(ImErrorCode::SendFailed);
    }
}

long ImCodec::serverErrorCode(const ImStanza& answer) {
    const ImStanza* error = answer.child("error");
    return error ? static_cast<long>(fnd::Value(error->attrOr("code")).integerValue()) : 0;
}

long ImCodec::conditionErrorCode(const ImStanza& answer) {
    // The defined conditions with the codes servers wrote before them.
    static constexpr std::pair<const char*, long> kLegacyCodes[] = {
        {"bad-request", 400}, {"conflict", 409}, {"feature-not-implemented", 501},
        {"forbidden", 403}, {"gone", 302}, {"internal-server-error", 500},
        {"item-not-found", 404}, {"jid-malformed", 400}, {"not-acceptable", 406},
        {"not-allowed", 405}, {"not-authorized", 401}, {"recipient-unavailable", 404},
        {"redirect", 302}, {"registration-required", 407}, {"remote-server-not-found", 404},
        {"remote-server-timeout", 504}, {"resource-constraint", 500}, {"service-unavailable", 503},
        {"subscription-required", 407}, {"undefined-condition", 500}, {"unexpected-request", 400},
    };
    const ImStanza* error = answer.child("error");
    if (!error) return 0;
    for (const auto& c : error->children()) {
        if (c.attrOr("xmlns") != "urn:ietf:params:xml:ns:xmpp-stanzas") continue;
        for (const auto& [name, code] : kLegacyCodes)
            if (c.localName() == name) return code;
    }
    return 0;
}

std::string ImCodec::idOfErrorAnswer(const std::string& id) {
    auto first = id.find('_');
    if (first != std::string::npos && id.find('_', first + 1) == std::string::npos) return id.substr(0, first);
    return id;
}

// ---- encryption

std::string ImCodec::base64Encode(const fnd::Data& data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::optional<fnd::Data> ImCodec::base64Decode(const std::string& text) {
    std::string clean;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    if (clean.size() % 4 != 0) return std::nullopt;
    if (clean.empty()) return fnd::Data();
    std::vector<std::uint8_t> out(clean.size() / 4 * 3);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                            static_cast<int>(clean.size()));
    if (n < 0) return std::nullopt;
    std::size_t pad = 0;
    if (clean.back() == '=') ++pad;
    if (clean.size() > 1 && clean[clean.size() - 2] == '=') ++pad;
    out.resize(static_cast<std::size_t>(n) - pad);
    return fnd::Data(std::move(out));
}

namespace {
std::optional<std::vector<std::uint8_t>> aes(bool encrypting, const std::uint8_t* in, std::size_t len,
                                             const fnd::Data& key) {
    if (key.size() != 32) return std::nullopt;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx) return std::nullopt;
    std::vector<std::uint8_t> out(len + 32);
    int n1 = 0, n2 = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr, encrypting ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 1) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &n1, in, static_cast<int>(len)) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}
}  // namespace

std::optional<std::string> ImCodec::encrypt(const std::string& plain, const fnd::Data& key) {
    auto out = aes(true, reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), key);
    if (!out) return std::nullopt;
    return base64Encode(fnd::Data(std::move(*out)));
}

std::optional<std::string> ImCodec::decrypt(const std::string& base64, const fnd::Data& key) {
    auto raw = base64Decode(base64);
    if (!raw || raw->empty()) return std::nullopt;
    auto out = aes(false, raw->data(), raw->size(), key);
    if (!out) return std::nullopt;
    return std::string(out->begin(), out->end());
}

// ---- delay stamps

std::optional<long long> ImCodec::delayStampMilliseconds(const ImAddressing& a, const ImStanza& stanza) {
    // A delay names who added it. The server's offline store adds one from its
    // domain, a room its history's from the room's address; what a peer wrote
    // into its own message dates nothing. Of several, the last is the one
    // added last on the way, after anything the sender put in.
    const std::string from = stanza.attrOr("from");
    const std::string room = stanza.attrOr("type") == "groupchat" && parseAddress(a, from).isGroup
                                 ? lower(from.substr(0, from.find('/')))
                                 : std::string();
    std::optional<long long> taken;
    for (const auto& c : stanza.children()) {
        if (c.localName() != "delay" || c.attrOr("xmlns") != kDelayNamespace) continue;
        const std::string by = lower(c.attrOr("from"));
        if (by.empty() || (by != lower(a.chatDomain) && by != room)) continue;
        if (auto stamp = c.attr("stamp"))
            if (auto ms = parseStamp(*stamp)) taken = ms;
    }
    return taken;
}

std::optional<long long> ImCodec::parseStamp(const std::string& s) {
    int y, mo, d, h, mi, sec, consumed = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &sec, &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
    std::size_t i = 19;
    double fraction = 0;
    if (i < s.size() && s[i] == '.') {
        double scale = 0.1;
        ++i;
        std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            fraction += (s[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) return std::nullopt;
    }
    long offset = 0;
    if (i < s.size() && s[i] == 'Z') {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (std::sscanf(s.c_str() + i + 1, "%2d:%2d", &oh, &om) != 2) return std::nullopt;
        offset = (oh * 3600L + om * 60L) * (s[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = sec;
    long long seconds = static_cast<long long>(timegm(&tm)) - offset;
    return seconds * 1000 + std::llround(fraction * 1000.0);
}

std::string ImCodec::formatStamp(long long ms) {
    // A stamp has four digits of year: times outside 0000-01-01 to 9999-12-31
    // are written as the nearest end, so that every stamp reads back.
    constexpr long long kEarliest = -62'167'219'200'000LL, kLatest = 253'402'300'799'999LL;
    ms = std::clamp(ms, kEarliest, kLatest);
    // Whole seconds round down, so that a time before 1970 keeps a fraction from 0 to 999.
    long long fraction = ms % 1000;
    if (fraction < 0) fraction += 1000;
    std::time_t secs = static_cast<std::time_t>((ms - fraction) / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(fraction));
    return buf;
}

// ---- helpers

std::string ImCodec::valueToJSON(const fnd::Value& v) { return dump(toJson(v, Doubles::Kept)); }

fnd::Value ImCodec::valueFromJSON(const std::string& text) {
    try {
        return fromJson(parseLimited(text));
    } catch (const std::exception&) {
        return fnd::Value();
    }
}

std::optional<ImMessageBodyType> ImCodec::bodyTypeForWireName(const std::string& name) {
    if (name == "txt") return ImMessageBodyType::Text;
    if (name == "img") return ImMessageBodyType::Image;
    if (name == "video") return ImMessageBodyType::Video;
    if (name == "loc") return ImMessageBodyType::Location;
    if (name == "audio") return ImMessageBodyType::Voice;
    if (name == "file") return ImMessageBodyType::File;
    if (name == "cmd") return ImMessageBodyType::Command;
    return std::nullopt;
}

std::string ImCodec::wireNameForBodyType(ImMessageBodyType type) {
    switch (type) {
    case ImMessageBodyType::Text: return "txt";
    case ImMessageBodyType::Image: return "img";
    case ImMessageBodyType::Video: return "video";
    case ImMessageBodyType::Location: return "loc";
    case ImMessageBodyType::Voice: return "audio";
    case ImMessageBodyType::File: return "file";
    case ImMessageBodyType::Command: return "cmd";
    }
    return "txt";
}

// ---- stored bodies

namespace {

using StoredFields = ImMessageBody::Fields;

ImAttachmentState storedState(long long v) {
    return v >= 0 && v <= 3 ? static_cast<ImAttachmentState>(v) : ImAttachmentState::NotStarted;
}

// A member's value as a reader meets it: a string's text, or any other JSON
// value. Neither stands for an object, an array that holds no list field, or
// a missing member; values of the wrong kind read as their field allows.
struct StoredValue {
    const json* value = nullptr;
    std::string* text = nullptr;
};

void readInto(std::string& to, const StoredValue& v) {
    if (v.text) to = std::move(*v.text);
    else to = v.value ? strOf(*v.value) : std::string();
}
long long integerFrom(const StoredValue& v) {
    if (v.text) return fnd::Value(*v.text).integerValue();
    return v.value ? integerOf(*v.value) : 0;
}
void readInto(double& to, const StoredValue& v) {
    if (v.text) to = fnd::Value(*v.text).doubleValue();
    else to = v.value ? realOf(*v.value) : 0;
}
void readInto(long& to, const StoredValue& v) { to = static_cast<long>(integerFrom(v)); }
void readInto(long long& to, const StoredValue& v) { to = integerFrom(v); }
void readInto(ImMessageBodyType& to, const StoredValue& v) { to = static_cast<ImMessageBodyType>(integerFrom(v)); }
void readInto(ImAttachmentState& to, const StoredValue& v) { to = storedState(integerFrom(v)); }
void readInto(fnd::Array& to, const StoredValue& v) {
    to.clear();
    if (!v.value || !v.value->is_array()) return;
    fnd::Value list = fromJson(*v.value);
    if (auto a = list.asArray()) to = std::move(*a);
}

json storedJson(const std::string& v) { return v; }
json storedJson(double v) { return v; }
json storedJson(long v) { return v; }
json storedJson(long long v) { return v; }
json storedJson(ImMessageBodyType v) { return static_cast<long>(v); }
json storedJson(ImAttachmentState v) { return static_cast<long>(v); }
json storedJson(const fnd::Array& v) { return toJson(fnd::Value(v), Doubles::Kept); }

// A member a body is stored with: its key, how the field it holds is read
// and written, and whether that field is a list.
struct StoredField {
    std::string_view key;
    void (*read)(StoredFields&, const StoredValue&);
    json (*write)(const StoredFields&);
    bool list;
};

template <auto Field>
constexpr StoredField storedField(std::string_view key) {
    using T = std::remove_cvref_t<decltype(std::declval<StoredFields&>().*Field)>;
    return {key, [](StoredFields& f, const StoredValue& v) { readInto(f.*Field, v); },
            [](const StoredFields& f) { return storedJson(f.*Field); }, std::is_same_v<T, fnd::Array>};
}

// One side of a size: the store keeps each side as a member of its own.
template <auto Size, auto Side>
constexpr StoredField storedSide(std::string_view key) {
    return {key, [](StoredFields& f, const StoredValue& v) { readInto(f.*Size.*Side, v); },
            [](const StoredFields& f) { return storedJson(f.*Size.*Side); }, false};
}

// Every member of a stored body: the one list the store's writer and both of
// its readers go by, so that a field added here is written and read alike.
constexpr StoredField kStoredFields[] = {
    storedField<&StoredFields::type>("type"),
    storedField<&StoredFields::text>("text"),
    storedField<&StoredFields::latitude>("lat"),
    storedField<&StoredFields::longitude>("lng"),
    storedField<&StoredFields::address>("addr"),
    storedField<&StoredFields::displayName>("name"),
    storedField<&StoredFields::localPath>("local"),
    storedField<&StoredFields::remotePath>("remote"),
    storedField<&StoredFields::secret>("secret"),
    storedSide<&StoredFields::size, &ImSize::width>("w"),
    storedSide<&StoredFields::size, &ImSize::height>("h"),
    storedField<&StoredFields::thumbnailLocalPath>("tlocal"),
    storedField<&StoredFields::thumbnailRemotePath>("tremote"),
    storedField<&StoredFields::thumbnailSecret>("tsecret"),
    storedSide<&StoredFields::thumbnailSize, &ImSize::width>("tw"),
    storedSide<&StoredFields::thumbnailSize, &ImSize::height>("th"),
    storedField<&StoredFields::duration>("duration"),
    storedField<&StoredFields::fileLength>("length"),
    storedField<&StoredFields::attachmentState>("state"),
    storedField<&StoredFields::thumbnailState>("tstate"),
    storedField<&StoredFields::action>("action"),
    storedField<&StoredFields::params>("params"),
};

// Each row holds every member, so the quick reader looks a key up once, when
// it meets it, among the members of the key's length.
constexpr std::size_t kLongestStoredKey = [] {
    std::size_t n = 0;
    for (const auto& f : kStoredFields) n = std::max(n, f.key.size());
    return n;
}();
constexpr auto kStoredFieldsByLength = [] {
    std::array<std::array<int, std::size(kStoredFields)>, kLongestStoredKey + 1> by{};
    for (auto& row : by) row.fill(-1);
    std::array<std::size_t, kLongestStoredKey + 1> count{};
    for (std::size_t i = 0; i < std::size(kStoredFields); ++i) {
        const std::size_t n = kStoredFields[i].key.size();
        by[n][count[n]++] = static_cast<int>(i);
    }
    return by;
}();

const StoredField* storedFieldOf(std::string_view key) {
    if (key.size() > kLongestStoredKey) return nullptr;
    for (int i : kStoredFieldsByLength[key.size()]) {
        if (i < 0) break;
        if (kStoredFields[i].key == key) return &kStoredFields[i];
    }
    return nullptr;
}

// A body before any of its members is read: each field as its member reads
// when it is missing (no kind, so a body without one is skipped).
const StoredFields& unreadBody() {
    static const StoredFields missing = [] {
        StoredFields f;
        for (const auto& field : kStoredFields) field.read(f, {});
        return f;
    }();
    return missing;
}

bool hasStoredKind(const StoredFields& f) {
    const auto kind = static_cast<long>(f.type);
    return kind >= 1 && kind <= 7;
}

// Reads stored bodies straight from their text, member by member, without
// building a document first: a page of history reads one per row. It gives
// what the document path gives, nesting limit included, and leaves to that
// path the bodies that carry a list (needsDocument).
class StoredBodiesReader final : public nlohmann::json_sax<json> {
public:
    ImMessage::Bodies bodies;
    bool needsDocument = false;

    bool null() override { return scalar(json()); }
    bool boolean(bool v) override { return scalar(json(v)); }
    bool number_integer(number_integer_t v) override { return scalar(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(json(v)); }
    bool string(string_t& v) override {
        if (!accepts()) return false;
        if (inBody()) member({nullptr, &v});
        return true;
    }
    bool binary(binary_t&) override { return false; }  // JSON text holds none
    bool key(string_t& k) override {
        if (!accepts()) return false;
        if (inBody()) field_ = storedFieldOf(k);
        return true;
    }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // Whether reading goes on at this event. Not past the nesting limit (the
    // document path refuses any member nested past it, and any container
    // opened there); not in a document that is no array (it holds no
    // bodies); not inside a list member (the document path reads it).
    bool accepts() {
        if (listOpen_) needsDocument = true;
        return !listOpen_ && !stack_.empty() && static_cast<int>(stack_.size()) <= fnd::kMaxValueDepth;
    }
    // Directly inside a body: an object that is an element of the top array.
    bool inBody() const { return stack_.size() == 2 && stack_[1]; }

    bool scalar(const json& v) {
        if (!accepts()) return false;
        if (inBody()) member({&v, nullptr});
        return true;
    }

    bool open(bool object) {
        if (stack_.empty()) {
            if (object) return false;
            stack_.push_back(false);
            return true;
        }
        if (!accepts()) return false;
        if (inBody()) {
            if (field_ && field_->list && !object) listOpen_ = true;
            else member({});  // an object, or an array where no list is stored, reads as nothing
        } else if (stack_.size() == 1 && object) {
            fields_ = unreadBody();
        }
        stack_.push_back(object);
        return true;
    }

    bool close() {
        if (stack_.empty()) return false;
        if (listOpen_) {  // the list closed with nothing in it
            listOpen_ = false;
            member({});
        } else if (inBody() && hasStoredKind(fields_)) {
            bodies.push_back(std::make_shared<ImMessageBody>(std::move(fields_)));
        }
        stack_.pop_back();
        return true;
    }

    void member(const StoredValue& v) {
        if (field_) field_->read(fields_, v);
    }

    std::vector<bool> stack_;  // open containers, true for an object
    const StoredField* field_ = nullptr;  // the member being read, null for one not stored
    StoredFields fields_;
    bool listOpen_ = false;
};

// A quick pass over JSON text as the store writes it, giving its events to a
// SAX handler the way the full parser would. It takes what it can tell apart
// for sure (plain strings, numbers that convert exactly, any nesting) and
// gives up, false, on anything else: a \u escape, bytes that are no UTF-8, a
// number that does not fit, a syntax error, or a handler that stops. The
// caller then reads the text again with the full parser, from the start.
class PlainJsonScanner {
public:
    explicit PlainJsonScanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    bool run(nlohmann::json_sax<json>& sax) {
        std::vector<bool> open;  // true for an object
        bool justOpened = false;
        skipSpace();
        if (!value(sax, open, justOpened)) return false;
        while (!open.empty()) {
            skipSpace();
            if (p_ == end_) return false;
            const bool object = open.back();
            if (*p_ == (object ? '}' : ']')) {
                ++p_;
                open.pop_back();
                justOpened = false;
                if (!(object ? sax.end_object() : sax.end_array())) return false;
                continue;
            }
            if (!justOpened) {
                if (*p_ != ',') return false;
                ++p_;
                skipSpace();
            }
            justOpened = false;
            if (object) {
                if (p_ == end_ || *p_ != '"') return false;
                std::string key;
                if (!string(key) || !sax.key(key)) return false;
                skipSpace();
                if (p_ == end_ || *p_ != ':') return false;
                ++p_;
                skipSpace();
            }
            if (!value(sax, open, justOpened)) return false;
        }
        skipSpace();
        return p_ == end_;
    }

private:
    void skipSpace() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }

    bool value(nlohmann::json_sax<json>& sax, std::vector<bool>& open, bool& justOpened) {
        if (p_ == end_) return false;
        switch (*p_) {
            case '{':
            case '[': {
                const bool object = *p_ == '{';
                ++p_;
                open.push_back(object);
                justOpened = true;
                const auto unknown = static_cast<std::size_t>(-1);
                return object ? sax.start_object(unknown) : sax.start_array(unknown);
            }
            case '"': {
                std::string text;
                return string(text) && sax.string(text);
            }
            case 't': return literal("true") && sax.boolean(true);
            case 'f': return literal("false") && sax.boolean(false);
            case 'n': return literal("null") && sax.null();
            default: return number(sax);
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    bool number(nlohmann::json_sax<json>& sax) {
        const char* start = p_;
        if (*p_ == '-') ++p_;
        if (p_ == end_ || !digit(*p_)) return false;
        if (*p_++ != '0')
            while (p_ != end_ && digit(*p_)) ++p_;
        bool real = false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ != end_ && digit(*p_)) ++p_;
            real = true;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !digit(*p_)) return false;
            while (p_ != end_ && digit(*p_)) ++p_;
            real = true;
        }
        // Whole numbers too large for their type read as reals in the full
        // parser, and reals out of range as infinities: left to it.
        if (!real && *start == '-') {
            long long v = 0;
            const auto r = std::from_chars(start, p_, v);
            return r.ec == std::errc() && r.ptr == p_ && sax.number_integer(v);
        }
        if (!real) {
            unsigned long long v = 0;
            const auto r = std::from_chars(start, p_, v);
            return r.ec == std::errc() && r.ptr == p_ && sax.number_unsigned(v);
        }
        double v = 0;
        const auto r = std::from_chars(start, p_, v);
        std::string token(start, p_);
        return r.ec == std::errc() && r.ptr == p_ && std::isfinite(v) && sax.number_float(v, token);
    }

    // A string's text, after its opening quote.
    bool string(std::string& out) {
        ++p_;
        const char* run = p_;  // plain bytes not yet copied
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                out.append(run, p_);
                if (++p_ == end_) return false;
                switch (*p_) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    default: return false;  // \u and anything else
                }
                run = ++p_;
                continue;
            }
            if (c < 0x80) {
                ++p_;
                continue;
            }
            if (!utf8(c)) return false;
        }
        return false;
    }

    // One multi-byte UTF-8 character, as strict as the full parser: no
    // overlong forms, no surrogates, nothing past U+10FFFF.
    bool utf8(unsigned char lead) {
        unsigned char lo = 0x80, hi = 0xBF;
        int more = 0;
        if (lead >= 0xC2 && lead <= 0xDF) more = 1;
        else if (lead == 0xE0) { more = 2; lo = 0xA0; }
        else if (lead == 0xED) { more = 2; hi = 0x9F; }
        else if (lead >= 0xE1 && lead <= 0xEF) more = 2;
        else if (lead == 0xF0) { more = 3; lo = 0x90; }
        else if (lead == 0xF4) { more = 3; hi = 0x8F; }
        else if (lead >= 0xF1 && lead <= 0xF3) more = 3;
        else return false;
        ++p_;
        for (int i = 0; i < more; ++i, ++p_) {
            if (p_ == end_) return false;
            const auto c = static_cast<unsigned char>(*p_);
            if (c < lo || c > hi) return false;
            lo = 0x80;
            hi = 0xBF;
        }
        return true;
    }

    const char* p_;
    const char* end_;
};

}  // namespace

std::string ImCodec::bodiesToStorage(const ImMessage::Bodies& bodies) {
    json a = json::array();
    for (const auto& b : bodies) {
        if (!b) continue;
        const auto f = b->fields();
        json o = json::object();
        for (const auto& field : kStoredFields) o[std::string(field.key)] = field.write(f);
        a.push_back(std::move(o));
    }
    return dump(a);
}

std::optional<ImMessage::Bodies> ImCodec::bodiesFromStorageQuickly(const std::string& text) {
    // Rows the store wrote itself take the quicker pass; any other text is
    // read again by the full parser's events, with its rules.
    {
        StoredBodiesReader quick;
        if (PlainJsonScanner(text).run(quick)) return std::move(quick.bodies);
    }
    StoredBodiesReader reader;
    if (json::sax_parse(text, &reader)) return std::move(reader.bodies);
    if (reader.needsDocument) return std::nullopt;
    return ImMessage::Bodies();
}

ImMessage::Bodies ImCodec::bodiesFromStorageDocument(const std::string& text) {
    ImMessage::Bodies out;
    json a;
    try {
        a = parseLimited(text);
    } catch (const std::exception&) {
        return out;
    }
    if (!a.is_array()) return out;
    for (const auto& o : a) {
        if (!o.is_object()) continue;
        StoredFields f = unreadBody();
        for (const auto& field : kStoredFields) {
            auto it = o.find(field.key);
            if (it != o.end()) field.read(f, {&*it, nullptr});
        }
        if (hasStoredKind(f)) out.push_back(std::make_shared<ImMessageBody>(std::move(f)));
    }
    return out;
}

ImMessage::Bodies ImCodec::bodiesFromStorage(const std::string& text) {
    if (auto quick = bodiesFromStorageQuickly(text)) return std::move(*quick);
    return bodiesFromStorageDocument(text);
}

}  // namespace im
