/*
 * Tests how the chat kit's row models read an im message, conversation or buddy. ParleMessageModel
 * takes its fields from the message's first body according to the body type. Whether the user sent
 * the message comes from an exact comparison with the signed-in name, and the read and delivery
 * state follow the message itself. File sizes are turned into text. The conversation and user
 * models are checked for their titles and avatar images. Messages come from the kittest support
 * helpers, and signInAs sets who is signed in for each case.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "chat-kit/models/ParleConversationModel.h"
#include "chat-kit/models/ParleMessageModel.h"
#include "chat-kit/models/ParleUserModel.h"
#include "chatkit/support/KitTestSupport.h"
#include "foundation/Paths.h"
#include "im/ImConversation.h"
#include "ui/Image.h"

namespace {

using dravo::ParleMessageModel;
using im::ImMessageBody;
using im::ImMessageBodyType;
using kittest::kPeer;
using kittest::kUser;

// The fixture supplies message() and signInAs() along with a fresh home folder.
class MessageModelTest : public kittest::KitTest {
protected:
    // A thumbnail picture of the given pixel size in the test's home folder.
    std::string thumbnail(int w, int h) {
        // Each call overwrites the same file, so a test holds only one thumbnail at a time.
        const std::string path = fnd::paths::join(environment().homeRoot(), "thumb.png");
        auto png = ui::ImagePNGRepresentation(*ui::Image::imageWithColor(ui::Color::redColor(), {double(w), double(h)}));
        EXPECT_TRUE(png && fnd::files::write(path, *png));
        return path;
    }
};

// Formats a size as width x height so that sizes fit in the one-line field summary.
std::string size(ui::Size s) {
    std::ostringstream o;
    o << s.width << "x" << s.height;
    return o.str();
}
// An image is shown by its pixel size, and a missing one as "-". This lets a case say whether a
// thumbnail file was actually loaded.
std::string picture(const std::shared_ptr<ui::Image>& image) {
    return image ? std::to_string(image->pixelWidth()) + "x" + std::to_string(image->pixelHeight()) : "-";
}

// Every value a row reads, in one line, so a case shows what it sets and what it leaves alone.
std::string fields(const ParleMessageModel& m) {
    // Booleans are printed as 0 or 1, and a missing size text as "(nil)".
    std::ostringstream o;
    o << "type=" << m.bodyType() << " text=" << m.text() << " image=" << picture(m.image())
      << " thumb=" << picture(m.thumbnailImage()) << " size=" << size(m.imageSize())
      << " tsize=" << size(m.thumbnailImageSize()) << " local=" << m.fileLocalPath() << " url=" << m.fileURLPath()
      << " addr=" << m.address() << " at=" << m.latitude() << "," << m.longitude() << " dur=" << m.mediaDuration()
      << " played=" << m.isMediaPlayed() << " icon=" << m.fileIconName() << " name=" << m.fileName()
      << " bytes=" << m.fileSize() << " sizeText=" << m.fileSizeDes().value_or("(nil)");
    return o.str();
}

// Wraps body fields in a shared ImMessageBody so that they can be passed to message().
std::shared_ptr<ImMessageBody> body(ImMessageBody::Fields f) { return std::make_shared<ImMessageBody>(std::move(f)); }

// Each case's expected line lists every field, so one case shows both what a body kind fills and
// what it leaves at its default.
TEST_F(MessageModelTest, FillsTheFieldsOfEachBodyKind) {
    signInAs(std::string(kUser));
    const std::string thumb = thumbnail(6, 4);
    // Each call builds a new picture body. The same thumbnail path can then be used for a sent and
    // a received message, and a missing path for a third.
    auto picture = [&](std::string thumbnailPath) {
        ImMessageBody::Fields f;
        f.type = ImMessageBodyType::Image;
        f.size = {600, 400};
        f.thumbnailSize = {120, 80};
        f.localPath = "/pics/full.jpg";
        f.remotePath = "http://files.test/im/full.jpg";
        f.thumbnailLocalPath = std::move(thumbnailPath);
        return body(f);
    };
    ImMessageBody::Fields video;
    video.type = ImMessageBodyType::Video;
    video.size = {320, 240};
    video.thumbnailSize = {120, 90};
    video.localPath = "/movies/clip.mp4";
    video.remotePath = "http://files.test/im/clip.mp4";
    video.thumbnailLocalPath = thumb;
    ImMessageBody::Fields voice;
    voice.type = ImMessageBodyType::Voice;
    voice.duration = 7;
    voice.localPath = "/voice/v.amr";
    voice.remotePath = "http://files.test/im/v.amr";
    ImMessageBody::Fields file;
    file.type = ImMessageBodyType::File;
    file.displayName = "合同.pdf";
    file.fileLength = 2048;
    // The shared middle and end of the voice lines keep the voice cases differing only in the
    // played flag.
    const std::string voiceFields = " thumb=- size=0x0 tsize=0x0 local=/voice/v.amr url=http://files.test/im/v.amr addr= at=0,0 dur=7 played=";
    const std::string voiceEnd = " icon= name= bytes=0 sizeText=(nil)";

    struct Case {
        const char* what;
        std::shared_ptr<im::ImMessage> message;
        std::string expected;
    };
    // The text case turns its bracket code into its emoji. A picture from the user shows its
    // thumbnail file as the image and has no URL, while a received one has no image but keeps its
    // URL. A video's thumbnail size is its body's size. A voice message counts as played only when
    // isPlayed is true or the text "YES". A file of 2048 bytes reads "2.00kB".
    const Case cases[] = {
        {"text with a bracket code", message(ImMessageBody::text("[):]好"), kPeer),
         "type=1 text=\U0001F60A好 image=- thumb=- size=0x0 tsize=0x0 local= url= addr= at=0,0 dur=0 played=0 icon= name= bytes=0 sizeText=(nil)"},
        {"own picture shows its thumbnail file", message(picture(thumb), kUser),
         "type=2 text= image=6x4 thumb=6x4 size=600x400 tsize=120x80 local=/pics/full.jpg url= addr= at=0,0 dur=0 played=0 icon= name= bytes=0 sizeText=(nil)"},
        {"received picture loads from its URL", message(picture(thumb), kPeer),
         "type=2 text= image=- thumb=6x4 size=600x400 tsize=120x80 local=/pics/full.jpg url=http://files.test/im/full.jpg addr= at=0,0 dur=0 played=0 icon= name= bytes=0 sizeText=(nil)"},
        {"picture without its thumbnail file", message(picture("/nowhere/thumb.png"), kUser),
         "type=2 text= image=- thumb=- size=600x400 tsize=120x80 local=/pics/full.jpg url= addr= at=0,0 dur=0 played=0 icon= name= bytes=0 sizeText=(nil)"},
        {"video sizes from the body's size", message(body(video), kPeer),
         "type=3 text= image=6x4 thumb=6x4 size=320x240 tsize=320x240 local=/movies/clip.mp4 url=http://files.test/im/clip.mp4 addr= at=0,0 dur=0 played=0 icon= name= bytes=0 sizeText=(nil)"},
        {"location", message(ImMessageBody::location(39.9, 116.4, "北京市朝阳区"), kPeer),
         "type=4 text= image=- thumb=- size=0x0 tsize=0x0 local= url= addr=北京市朝阳区 at=39.9,116.4 dur=0 played=0 icon= name= bytes=0 sizeText=(nil)"},
        {"voice without ext", message(body(voice), kPeer), "type=5 text= image=-" + voiceFields + "0" + voiceEnd},
        {"voice played", message(body(voice), kPeer, im::ImMessageType::Chat, fnd::Dictionary{{"isPlayed", true}}),
         "type=5 text= image=-" + voiceFields + "1" + voiceEnd},
        {"voice with ext but no isPlayed", message(body(voice), kPeer, im::ImMessageType::Chat, fnd::Dictionary{{"PLNICK", "x"}}),
         "type=5 text= image=-" + voiceFields + "0" + voiceEnd},
        {"voice with a list as isPlayed",
         message(body(voice), kPeer, im::ImMessageType::Chat, fnd::Dictionary{{"isPlayed", fnd::Array{1}}}),
         "type=5 text= image=-" + voiceFields + "0" + voiceEnd},
        {"voice with the text YES as isPlayed",
         message(body(voice), kPeer, im::ImMessageType::Chat, fnd::Dictionary{{"isPlayed", "YES"}}),
         "type=5 text= image=-" + voiceFields + "1" + voiceEnd},
        {"file", message(body(file), kPeer),
         "type=6 text= image=- thumb=- size=0x0 tsize=0x0 local= url= addr= at=0,0 dur=0 played=0 icon=chat_item_file name=合同.pdf bytes=2048 sizeText=2.00kB"},
        {"command", message(ImMessageBody::command("refresh"), kPeer),
         "type=7 text= image=- thumb=- size=0x0 tsize=0x0 local= url= addr= at=0,0 dur=0 played=0 icon= name= bytes=0 sizeText=(nil)"},
        {"no bodies", message(nullptr, kPeer),
         "type=0 text= image=- thumb=- size=0x0 tsize=0x0 local= url= addr= at=0,0 dur=0 played=0 icon= name= bytes=0 sizeText=(nil)"},
    };
    // Every model starts with a cell height of -1, not playing, with no avatar or attributed body
    // and with an empty fail image name and avatar URL. It keeps the message and its first body,
    // or null when there are no bodies.
    for (const auto& c : cases) {
        ParleMessageModel model(c.message);
        EXPECT_EQ(fields(model), c.expected) << c.what;
        EXPECT_EQ(model.firstMessageBody(), c.message->bodies().empty() ? nullptr : c.message->bodies().front()) << c.what;
        EXPECT_EQ(model.message(), c.message);
        EXPECT_DOUBLE_EQ(model.cellHeight(), -1) << c.what;
        EXPECT_FALSE(model.isMediaPlaying()) << c.what;
        EXPECT_FALSE(model.avatarImage() || model.attrBody()) << c.what;
        EXPECT_TRUE(model.failImageName().empty() && model.avatarURLPath().empty()) << c.what;
    }
}

// isSender is true only when the writer matches the signed-in name exactly, case included. With
// nobody signed in it is false. The nickname is the writer, and messageType is the message type as
// a number.
TEST_F(MessageModelTest, TheSenderIsTheSignedInUserByExactName) {
    struct Case {
        const char* what;
        std::optional<std::string> signedIn;
        im::ImMessageType type;
        std::string writer;
        std::string nickname;
        bool isSender;
    };
    const Case cases[] = {
        {"nobody signed in", std::nullopt, im::ImMessageType::Chat, kUser, kUser, false},
        {"own one-to-one", std::string(kUser), im::ImMessageType::Chat, kUser, kUser, true},
        {"received one-to-one", std::string(kUser), im::ImMessageType::Chat, kPeer, kPeer, false},
        {"group message by the user", std::string(kUser), im::ImMessageType::GroupChat, kUser, kUser, true},
        {"group message by another", std::string(kUser), im::ImMessageType::GroupChat, kPeer, kPeer, false},
        {"chatroom message by the user", std::string(kUser), im::ImMessageType::ChatRoom, kUser, kUser, true},
        {"Alice is not alice", std::string("alice"), im::ImMessageType::Chat, "Alice", "Alice", false},
        {"alice is alice", std::string("alice"), im::ImMessageType::Chat, "alice", "alice", true},
    };
    for (const auto& c : cases) {
        signInAs(c.signedIn);
        auto m = message(ImMessageBody::text("hi"), c.writer, c.type);
        ParleMessageModel model(m);
        EXPECT_EQ(model.nickname(), c.nickname) << c.what;
        EXPECT_EQ(model.isSender(), c.isSender) << c.what;
        EXPECT_EQ(model.messageType(), static_cast<long>(c.type)) << c.what;
        // For group and chatroom messages the message's sender is the room, yet the nickname and
        // isSender still follow the writer.
        if (c.type != im::ImMessageType::Chat) {
            EXPECT_EQ(m->from(), "room1") << c.what;
        }
    }
}

// The model reads the status and read flag from the message on each call: Failed reads as status
// 3. Setting the read flag on the model writes it back to the message.
TEST_F(MessageModelTest, StateMembersFollowTheMessage) {
    auto m = message(ImMessageBody::text("hi"));
    ParleMessageModel model(m);
    EXPECT_EQ(model.messageId(), "m1");
    EXPECT_EQ(model.messageStatus(), 0);
    EXPECT_FALSE(model.isMessageRead());
    m->setDeliveryState(im::ImDeliveryState::Failed);
    m->setIsReadAcked(true);
    EXPECT_EQ(model.messageStatus(), 3);
    EXPECT_TRUE(model.isMessageRead());
    model.setIsMessageRead(false);
    EXPECT_FALSE(m->isReadAcked());
}

// Below 1024 bytes the size is printed in bytes with six decimals, then in kB and MB with two.
// 1048575 bytes is 1023.999 kB, which rounds to "1024.00kB". 2014 MiB is 2111832064 bytes: one
// byte less still reads "2014.00MB", but from that size up there is no text. fileSize always gives
// the raw byte count.
TEST_F(MessageModelTest, FileSizesReadInBytesKilobytesAndMegabytesUpTo2014MB) {
    struct Case {
        long long bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {1023, "1023.000000B"},     {1024, "1.00kB"},           {1048575, "1024.00kB"},
        {1048576, "1.00MB"},        {2111832063, "2014.00MB"},  {2111832064, std::nullopt},
    };
    for (const auto& c : cases) {
        ImMessageBody::Fields f;
        f.type = ImMessageBodyType::File;
        f.displayName = "a.bin";
        f.fileLength = c.bytes;
        ParleMessageModel model(message(body(f)));
        EXPECT_EQ(model.fileSizeDes(), c.text) << c.bytes;
        EXPECT_DOUBLE_EQ(model.fileSize(), static_cast<double>(c.bytes));
    }
}

TEST_F(MessageModelTest, ConversationsShowAPersonOrAGroupAndContactsAPerson) {
    auto person = ui::Image::imageNamed("ParlekitResource.bundle/user");
    auto group = ui::Image::imageNamed("ParlekitResource.bundle/group");
    ASSERT_TRUE(person && group);
    ASSERT_NE(person, group);
    struct Case {
        im::ImConversationType type;
        std::shared_ptr<ui::Image> avatar;
    };
    // One-to-one conversations show the person image, and group chats and chatrooms the group
    // image. The title is the conversation id in each case.
    for (const auto& c : {Case{im::ImConversationType::Chat, person}, Case{im::ImConversationType::GroupChat, group},
                          Case{im::ImConversationType::ChatRoom, group}}) {
        auto conversation = std::make_shared<im::ImConversation>("chat-7", c.type, nullptr, std::weak_ptr<im::ImChatManager>());
        dravo::ParleConversationModel model(conversation);
        EXPECT_EQ(model.conversation(), conversation);
        EXPECT_EQ(model.title(), "chat-7");
        EXPECT_EQ(model.avatarImage(), c.avatar) << static_cast<long>(c.type);
        EXPECT_TRUE(model.avatarURLPath().empty());
    }
    // A user model built from a buddy uses the username as its nickname and shows the person
    // image.
    dravo::ParleUserModel user(im::ImBuddy{kPeer});
    EXPECT_EQ(user.buddy().username, kPeer);
    EXPECT_EQ(user.nickname(), kPeer);
    EXPECT_EQ(user.avatarImage(), person);
    EXPECT_TRUE(user.avatarURLPath().empty());
}

}  // namespace
