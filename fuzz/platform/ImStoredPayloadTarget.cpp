// A received payload through the store: whatever message a peer's payload
// reads as is stored whole, and loads back as the same message (its payload,
// its addressing, its bodies and ext), alone and as its conversation's latest.
#include "FuzzTarget.h"
#include "foundation/Paths.h"
#include "im/ImCodec.h"
#include "im/ImStore.h"

namespace dravo::fuzz {

namespace {

const im::ImAddressing kStoreAddressing{"parle#client", "im.test", "conference.im.test"};

// Every stanza carries the id m1, so each input's message shares its id with the previous input's
// whenever the conversation is the same.
im::ImStanza stanzaFrom(bool group, const std::string& body) {
    im::ImStanza s("message");
    s.attr("type", group ? "groupchat" : "chat")
        .attr("from", group ? "parle#client_g1@conference.im.test/bob" : "parle#client_alice@im.test/phone")
        .attr("id", "m1");
    s.add(im::ImStanza("body").text(body));
    return s;
}

// Each string is length-prefixed so fields cannot blur into each other: text ab then address c
// gives 2:ab1:c, while a then bc gives 1:a2:bc.
std::string bodiesOf(const im::ImMessage& m) {
    std::string out;
    for (const auto& b : m.bodies()) {
        const auto f = b->fields();
        for (const std::string* s : {&f.text, &f.address, &f.displayName, &f.localPath, &f.remotePath, &f.secret,
                                     &f.thumbnailLocalPath, &f.thumbnailRemotePath, &f.thumbnailSecret, &f.action})
            out += std::to_string(s->size()) + ":" + *s;
        out += "|" + std::to_string(static_cast<int>(f.type)) + "|" + std::to_string(f.duration) + "|" +
               std::to_string(f.fileLength) + "|" + fnd::Value(f.params).toJSON() + ";";
    }
    return out;
}

// An absent ext is written as an empty Dictionary, so the last line is what keeps it apart from an
// empty one.
std::string recordOf(const im::ImMessage& m) {
    const auto r = m.record();
    return r.messageId + "\n" + r.from + "\n" + r.to + "\n" + r.conversationChatter + "\n" +
           std::to_string(static_cast<int>(r.messageType)) + "\n" + std::to_string(r.timestamp) + "\n" +
           r.groupSenderName + "\n" + (r.isEncrypted ? "e" : "-") + (r.isRead ? "r" : "-") + "\n" +
           fnd::Value(r.ext ? *r.ext : fnd::Dictionary()).toJSON() + "\n" + (r.ext ? "ext" : "no ext");
}

}  // namespace

int imStoredPayload(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The low bit of the first byte picks a group stanza from member bob of g1 over a one-to-one
    // one from alice. The remaining bytes are the body.
    const bool group = data[0] & 1;
    const auto m = im::ImCodec::readMessage(stanzaFrom(group, std::string(text(data + 1, size - 1))),
                                            {kStoreAddressing, "carol", {}}, 1'700'000'000'000LL);
    if (!m) return 0;

    // One store per home folder: the test replays give each target a home of its own.
    static std::string path;
    static std::shared_ptr<im::ImStore> store;
    // The path is worked out again on each call, and the store is reopened only when the library
    // folder has moved.
    if (path != fnd::paths::join(fnd::paths::library(), "fuzz.sqlite")) {
        path = fnd::paths::join(fnd::paths::library(), "fuzz.sqlite");
        fnd::files::createDirectory(fnd::paths::library());
        store = im::ImStore::open(path);
    }
    check(store != nullptr, "the store opens");
    // Clears the message an earlier input stored under the same conversation and id m1, so the
    // insert below does not meet a duplicate.
    store->removeMessage(m->conversationChatter(), m->messageId());  // what an earlier input left
    check(store->ensureConversation(m->conversationChatter(),
                                    group ? im::ImConversationType::GroupChat : im::ImConversationType::Chat),
          "a received message's conversation is stored");
    check(store->insertMessage(*m), "a received message is stored");
    const auto back = store->messageById(m->conversationChatter(), m->messageId());
    check(back != nullptr, "a stored message loads by its id");
    // Both sides write with their own group sender name, so the stored one must also keep that
    // name.
    check(im::ImCodec::payload(*back, back->groupSenderName()) == im::ImCodec::payload(*m, m->groupSenderName()),
          "a stored message writes the payload it came with");
    check(recordOf(*back) == recordOf(*m), "a stored message keeps its addressing, time and ext");
    check(bodiesOf(*back) == bodiesOf(*m), "a stored message keeps its bodies");
    const auto latest = store->latestMessage(m->conversationChatter());
    check(latest && latest->messageId() == m->messageId() && bodiesOf(*latest) == bodiesOf(*m),
          "a stored message is its conversation's latest");
    // Removing the message also leaves the store without it for the next input.
    check(store->removeMessage(m->conversationChatter(), m->messageId()), "a stored message can be removed");
    return 0;
}

}  // namespace dravo::fuzz
