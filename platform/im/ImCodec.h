#pragma once
// The wire format every client of the service keeps: addresses, the JSON
// payload, the message stanza and its receipts, payload encryption and delay
// stamps.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Data.h"
#include "foundation/Value.h"
#include "im/ImError.h"
#include "im/ImMessage.h"
#include "im/ImStanza.h"

namespace im {

inline constexpr const char* kReceiptsNamespace = "urn:xmpp:receipts";
inline constexpr const char* kDelayNamespace = "urn:xmpp:delay";
inline constexpr const char* kRoomTypeNamespace = "parle:x:roomtype";
// What the service keeps for a session until the session answers it.
inline constexpr const char* kKeepingNamespace = "parle:x:keeping";

// The service's app key ("org#app") and the two domains of its addresses.
struct ImAddressing {
    std::string appKey;
    std::string chatDomain;
    std::string groupDomain;
};

struct ImAddress {
    std::string name;      // user name, group id or chatroom id
    bool isGroup = false;  // the address ends with the group domain
    std::string resource;  // after "/": a member's nickname inside a group
};

class ImCodec {
public:
    static std::string userAddress(const ImAddressing& a, const std::string& user);
    static std::string groupAddress(const ImAddressing& a, const std::string& groupId);
    static std::string memberAddress(const ImAddressing& a, const std::string& groupId, const std::string& nickname);
    // The name an address gives: only an address of the service's (the app
    // key's prefix, the chat or the group domain) names an account or a room;
    // any other has an empty name.
    static ImAddress parseAddress(const ImAddressing& a, const std::string& address);
    // The service's own address, the chat domain itself: the only sender whose
    // confirmations and error answers count.
    static bool isServiceAddress(const ImAddressing& a, const std::string& address);

    // The JSON payload of a message. `groupNickname` is the sender's nickname
    // inside the group, when known (group and chatroom messages only).
    static std::string payload(const ImMessage& message, const std::string& groupNickname = {});

    // The stanza for a message; nothing when the payload is empty or must be
    // encrypted and cannot be (no key of 32 bytes).
    static std::optional<ImStanza> messageStanza(const ImAddressing& a, const ImMessage& message,
                                                 const std::string& payload, const fnd::Data& key);

    struct ReadContext {
        ImAddressing addressing;
        std::string me;    // the signed-in user name
        fnd::Data key;     // the shared payload key (may be empty)
    };
    // A received message stanza read into a message, or null when it must be
    // dropped. The timestamp is the caller's (delay stamp or arrival time).
    static std::shared_ptr<ImMessage> readMessage(const ImStanza& stanza, const ReadContext& context,
                                                  long long timestamp);
    // The message read from a payload alone (after the stanza checks).
    static std::shared_ptr<ImMessage> readPayload(const std::string& json, const ImStanza& stanza,
                                                  const ReadContext& context, long long timestamp);

    // Receipts.
    static ImStanza receivedReceipt(const std::string& to, const std::string& id);
    static ImStanza readAck(const std::string& to, const std::string& messageId);
    static ImStanza deliveryAck(const std::string& to, const std::string& messageId);
    static ImStanza serverConfirmation(const std::string& to, const std::string& id, const std::string& mid);
    static ImStanza errorAnswer(const std::string& to, const std::string& id, long xmppCode);
    // Tells the service alone (its chat domain) that the message `id` that
    // came from `from` will not be stored here (unreadable, refused, or a
    // copy of one stored before), so that it keeps it no longer; its sender
    // is told nothing, as a receipt would tell it the message was stored. The
    // stanza has no id of its own: an error a server without the service
    // answers it with names no message of the user's.
    static ImStanza releaseToService(const ImAddressing& a, const std::string& from, const std::string& id);

    // AES-256-ECB with PKCS#7, Base64 text. Nothing when the key is not 32
    // bytes or the text does not decrypt.
    static std::optional<std::string> encrypt(const std::string& plain, const fnd::Data& key);
    static std::optional<std::string> decrypt(const std::string& base64, const fnd::Data& key);
    static std::string base64Encode(const fnd::Data& data);
    static std::optional<fnd::Data> base64Decode(const std::string& text);

    // Delay stamps: "2024-03-05T10:00:00.123Z" (fraction and zone offsets read too).
    // A time before the year 0 or after 9999 is written as that end.
    // A message's stamp is taken only from a delay the server (its chat
    // domain) or the room that relayed the message added; nothing when none.
    static std::optional<long long> delayStampMilliseconds(const ImAddressing& a, const ImStanza& stanza);
    static std::optional<long long> parseStamp(const std::string& stamp);
    static std::string formatStamp(long long milliseconds);

    // The server error code of an error answer mapped to the client's error code.
    static long errorCodeForServerError(long xmppCode);
    // The server error code an error answer carries: its "code" attribute.
    static long serverErrorCode(const ImStanza& answer);
    // The code of an error answer's defined condition ("not-acceptable": 406,
    // "service-unavailable": 503, ...), as servers wrote it before conditions
    // had names; 0 when it names none of them.
    static long conditionErrorCode(const ImStanza& answer);
    // The id an error answer refers to: with exactly one "_", the part before it.
    static std::string idOfErrorAnswer(const std::string& id);

    // Values between fnd and JSON text, for stored ext dictionaries and
    // files: every double is written as a double (the payload drops a whole
    // double's fraction, these keep it).
    static std::string valueToJSON(const fnd::Value& v);
    static fnd::Value valueFromJSON(const std::string& json);

    // Body kinds by wire name ("txt", "img", ...); nothing for an unknown name.
    static std::optional<ImMessageBodyType> bodyTypeForWireName(const std::string& name);
    static std::string wireNameForBodyType(ImMessageBodyType type);

    // Body fields in the store: every field including local paths and states.
    static std::string bodiesToStorage(const ImMessage::Bodies& bodies);
    static ImMessage::Bodies bodiesFromStorage(const std::string& json);
    // The two readings bodiesFromStorage takes, each alone, so that they can
    // be held to one another: the quick one reads the text member by member
    // and gives nothing for a text it leaves to the other, which parses it
    // whole. Both give the same bodies for any text.
    static std::optional<ImMessage::Bodies> bodiesFromStorageQuickly(const std::string& json);
    static ImMessage::Bodies bodiesFromStorageDocument(const std::string& json);
};

}  // namespace im
