// Sending one text in the consultation room, with 100 and with 100,000
// messages stored in its conversation: the room's own send (the kit's helper,
// the IM client filing and sending it, the loopback service confirming it,
// the screen adding its row), all on the virtual clock so that only the work
// is measured. Beside it, the bare SQLite work a send must do at least: one
// insert of the message row and one update of its state, with statements
// prepared once, on a copy of the same store.
//
// Each repetition starts from the same place: the stored messages, and the
// room opened afresh on its newest page; it then sends kSends texts in a row.
// Goals: a send costs about the same at both sizes (ratio <= 1.5), and stays
// within 10 times the bare insert and update at each size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "common/store/LoginModel.h"
#include "common/util/ETUIUtil.h"
#include "consultation/room/ChatViewController.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/Dispatch.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "im/ImClient.h"
#include "im/ImCodec.h"
#include "im/ImConversation.h"
#include "im/ImStore.h"
#include "sandbox/im/ImLoopbackService.h"
#include "sandbox/im/ImLoopbackTransport.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

namespace {

constexpr const char* kAppKey = "parle#client";
constexpr const char* kUser = "li01";
constexpr const char* kLawyer = "lawyer";
constexpr const char* kGroup = "g1";
constexpr double kStart = 1'700'000'000.0;
constexpr int kSends = 200;
constexpr int kBareSends = 1000;
const std::string kText = "您好，合同的第三条需要再看一下";

im::ImChatManager& manager() { return im::ImClient::sharedClient().chatManager(); }

// The platform as the app runs it, on the virtual clock: a fresh home folder,
// the source tree's resources, the shared IM client signed in to a loopback
// service, the stored history, and the room pushed in a window.
class Session {
public:
    explicit Session(long stored) : stored_(stored) {
        fnd::VirtualTime::enable(kStart);
        fnd::Singletons::resetAll();
        std::string pattern = (std::filesystem::temp_directory_path() / "dravo-bench-room-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        home_ = pattern;
        fnd::paths::setHomeRoot(home_);
        fnd::Bundle::setMainBundlePath(std::string(DRAVO_SOURCE_DIR) + "/ios/resources");
        fnd::TimeZone::setDefaultTimeZone("Asia/Shanghai");
        fnd::Locale::setCurrentLocale("zh_CN");
        fnd::Log::startCapture();  // the app's log lines stay out of the report
        ui::Screen::mainScreen().setBoundsSize(ui::Size{375, 667});
        ui::Screen::mainScreen().setScale(2);

        service_ = std::make_shared<sandbox::ImLoopbackService>(im::ImAddressing{kAppKey, "im.test", "conference.im.test"});
        for (const char* user : {kUser, kLawyer}) service_->addUser(user, user);
        service_->createGroup(kGroup, "咨询室", {kUser, kLawyer});
        im::ImOptions options;
        options.chatDomain = "im.test";
        options.groupDomain = "conference.im.test";
        options.payloadKey = fnd::Data::fromString("test-key-0123456789abcdef-012345");
        options.transport = std::make_shared<sandbox::ImLoopbackTransport>(service_);
        manager().setOptions(options);
        manager().setAppKey(kAppKey);
        bool signedIn = false;
        manager().loginWithUsername(kUser, kUser, [&](const fnd::Dictionary&, const std::optional<im::ImError>& e) {
            signedIn = !e;
        });
        fnd::VirtualTime::runUntilIdle();
        if (!signedIn) return;
        dravo::ETUIUtil::setLoginModel(dravo::LoginModel::getUserModelWithUserName("李", std::nullopt, "token", kUser));
        if (!fill()) return;

        window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen().bounds());
        navigation_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        navigation_->setNavigationBarHidden(true);
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        ready_ = openRoom();
    }

    ~Session() {
        room_.reset();
        navigation_.reset();
        window_.reset();
        fnd::Singletons::resetAll();
        fnd::VirtualTime::disable();
        fnd::Log::stopCapture();
        if (!home_.empty()) std::filesystem::remove_all(home_);
    }

    bool ready() const { return ready_; }
    long stored() const { return stored_; }
    const std::string& barePath() const { return barePath_; }

    // One text as the user sends it, until the service confirmed it and the
    // screen shows its row. False when it did not get there.
    bool send() {
        const std::size_t rows = room_->dataArray().size();
        room_->sendTextMessage(kText);
        fnd::VirtualTime::advance(1);  // the next text a second later
        const auto& shown = room_->messsagesSource();
        if (room_->dataArray().size() <= rows || shown.empty()) return false;
        sent_.push_back(shown.back());
        return shown.back()->deliveryState() == im::ImDeliveryState::Delivered;
    }

    // Back to where a repetition starts: the sent messages removed from the
    // store, and the room opened again.
    bool reset() {
        auto conversation = manager().conversationForChatter(kGroup, im::ImConversationType::GroupChat);
        for (const auto& m : sent_) conversation->removeMessage(m);
        sent_.clear();
        navigation_->popViewControllerAnimated(false);
        fnd::VirtualTime::runUntilIdle();
        room_.reset();
        return openRoom();
    }

private:
    bool openRoom() {
        room_ = dravo::ChatViewController::initWithConversationChatter(kGroup, im::ImConversationType::GroupChat);
        if (!room_) return false;
        room_->parleid = kGroup;
        navigation_->pushViewController(room_, false);
        fnd::VirtualTime::runUntilIdle();
        return !room_->messsagesSource().empty();
    }

    // The lawyer's messages, one a minute up to now, already read; then a
    // copy of the store for the bare baseline.
    bool fill() {
        std::string path;
        for (const auto& entry : std::filesystem::directory_iterator(im::ImChatManager::storeFolder(kAppKey)))
            if (entry.path().extension() == ".sqlite") path = entry.path().string();
        auto store = path.empty() ? nullptr : im::ImStore::open(path);
        if (!store) return false;
        store->ensureConversation(kGroup, im::ImConversationType::GroupChat);
        const long long nowMs = static_cast<long long>(kStart * 1000);
        bool ok = store->transaction([&] {
            for (long i = 0; i < stored_; ++i) {
                im::ImMessage::Record r;
                r.messageId = "history-" + std::to_string(i);
                r.from = kLawyer;
                r.to = kGroup;
                r.conversationChatter = kGroup;
                r.messageType = im::ImMessageType::GroupChat;
                r.groupSenderName = kLawyer;
                r.timestamp = nowMs - (stored_ - i) * 60'000;
                r.deliveryState = im::ImDeliveryState::Delivered;
                r.isRead = true;
                im::ImMessage m(r, {im::ImMessageBody::text("第" + std::to_string(i) + "条消息")});
                if (!store->insertMessage(m)) return false;
            }
            return true;
        });
        store.reset();
        if (!ok) return false;
        barePath_ = home_ + "/bare.sqlite";
        sqlite3* db = nullptr;
        ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
             sqlite3_exec(db, ("VACUUM INTO '" + barePath_ + "'").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }

    long stored_;
    bool ready_ = false;
    std::string home_, barePath_;
    std::shared_ptr<sandbox::ImLoopbackService> service_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<dravo::ChatViewController> room_;
    std::vector<std::shared_ptr<im::ImMessage>> sent_;
};

// One session at a time, kept while the benchmarks of its size run.
std::unique_ptr<Session> current;

Session* session(long stored) {
    if (!current || current->stored() != stored) {
        current.reset();
        current = std::make_unique<Session>(stored);
    }
    return current->ready() ? current.get() : nullptr;
}

std::string key(const char* what, long stored) { return std::string(what) + "/" + std::to_string(stored); }

void BareInsertAndUpdate(benchmark::State& state) {
    const long stored = state.range(0);
    Session* s = session(stored);
    sqlite3* db = nullptr;
    if (!s || sqlite3_open(s->barePath().c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("no store");
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO messages(msg_id, chatter, sender, receiver, msg_type, timestamp, state, read_acked, "
                       "is_read, group_sender, encrypted, bodies, ext) VALUES(?,?,?,?,2,?,1,0,1,'',0,?,?)",
                       -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "UPDATE messages SET state = 2 WHERE msg_id = ?", -1, &update, nullptr);
    const std::string bodies = im::ImCodec::bodiesToStorage({im::ImMessageBody::text(kText)});
    const std::string ext = R"({"PLNICK":"李"})";
    long long n = 0;
    bool ok = insert && update;
    {
        benchratio::Sample sample(state, key("bare", stored));
        for (auto _ : state) {
            const std::string id = "bare-" + std::to_string(++n);
            sqlite3_bind_text(insert, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, kGroup, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, kUser, -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, kGroup, -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 5, static_cast<long long>(kStart * 1000) + n);
            sqlite3_bind_text(insert, 6, bodies.data(), static_cast<int>(bodies.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 7, ext.data(), static_cast<int>(ext.size()), SQLITE_STATIC);
            ok = ok && sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
            sqlite3_bind_text(update, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
            ok = ok && sqlite3_step(update) == SQLITE_DONE;
            sqlite3_reset(update);
        }
        if (!ok) state.SkipWithError("the bare insert or update failed");
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(update);
    sqlite3_exec(db, "DELETE FROM messages WHERE msg_id LIKE 'bare-%'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    state.SetLabel(std::to_string(stored) + " stored");
}

void RoomSendText(benchmark::State& state) {
    const long stored = state.range(0);
    Session* s = session(stored);
    if (!s) {
        state.SkipWithError("the room did not open");
        return;
    }
    {
        benchratio::Sample sample(state, key("room", stored), key("bare", stored));
        for (auto _ : state) {
            if (!s->send()) {
                state.SkipWithError("the text was not shown as sent");
                break;
            }
        }
    }
    if (!s->reset()) state.SkipWithError("the room did not open again");
    state.SetLabel(std::to_string(stored) + " stored");
}

}  // namespace

BENCHMARK(BareInsertAndUpdate)->Arg(100)->Iterations(kBareSends)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoomSendText)->Arg(100)->Iterations(kSends)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareInsertAndUpdate)->Arg(100'000)->Iterations(kBareSends)->Unit(benchmark::kMicrosecond);
BENCHMARK(RoomSendText)->Arg(100'000)->Iterations(kSends)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (!benchratio::runBenchmarks(argc, argv)) return 1;
    current.reset();
    bool met = benchratio::report("send one text, 100,000 stored vs 100", "room/100000", "room/100", 1.5);
    met = benchratio::report("send one text vs bare insert + update, 100 stored", "room/100", "bare/100", 10) && met;
    met = benchratio::report("send one text vs bare insert + update, 100,000 stored", "room/100000", "bare/100000", 10) &&
          met;
    return met ? 0 : 1;
}
