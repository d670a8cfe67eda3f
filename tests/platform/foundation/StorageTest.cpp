// Home folders, files, user defaults and keyed archives: what the app keeps
// between launches.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <vector>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include "foundation/Base64.h"
#include "foundation/KeyedArchiver.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Singletons.h"
#include "foundation/TaggedValue.h"
#include "foundation/UserDefaults.h"
#include "foundation/ValueDepth.h"
#include "support/Harness.h"

namespace {

using dravo::test::PlatformTest;
using fnd::Value;

// Each test gets a fresh platform environment, reached through environment().
class Storage : public PlatformTest {};

// A tagged value wrapped in `levels` arrays.
std::string taggedNest(int levels, const std::string& leaf = R"(["i",1])") {
    // Each level wraps the previous one as ["a",[…]], an array tag around a one-element list. For
    // 2 levels: ["a",[["a",[["i",1]]]]].
    std::string out;
    // Each level adds 8 characters, 6 opening and 2 closing. Reserving 10 per level avoids
    // regrowing the 200000-level string.
    out.reserve(static_cast<std::size_t>(levels) * 10 + leaf.size());
    for (int i = 0; i < levels; ++i) out += R"(["a",[)";
    out += leaf;
    for (int i = 0; i < levels; ++i) out += "]]";
    return out;
}

// Far deeper than any stack survives when walked by recursion.
constexpr int kHostileDepth = 200000;

TEST_F(Storage, HomeFoldersLiveUnderTheTestRoot) {
    const std::string root = environment().homeRoot();
    struct Case { std::string path; std::string expected; };
    for (const auto& c : {Case{fnd::paths::documents(), root + "/Documents"}, Case{fnd::paths::library(), root + "/Library"},
                          Case{fnd::paths::caches(), root + "/Library/Caches"}, Case{fnd::paths::tmp(), root + "/tmp"}}) {
        EXPECT_EQ(c.path, c.expected);
        bool dir = false;
        // exists reports through the out parameter whether the path is a folder; both results must
        // hold.
        EXPECT_TRUE(fnd::files::exists(c.path, &dir) && dir) << c.path;
    }
}

TEST_F(Storage, PathComponents) {
    struct Case { const char* path; const char* last; const char* parent; const char* ext; const char* noExt; };
    // A trailing slash is ignored, and only the last extension counts ("c.tar.gz" gives "gz"). A
    // leading-dot name has no extension. A bare relative name has an empty parent, while "/x" has
    // "/".
    const Case cases[] = {
        {"/a/b/c.amr", "c.amr", "/a/b", "amr", "/a/b/c"},
        {"/a/b/", "b", "/a", "", "/a/b"},
        {"c.tar.gz", "c.tar.gz", "", "gz", "c.tar"},
        {"/x", "x", "/", "", "/x"},
        {"/a/.hidden", ".hidden", "/a", "", "/a/.hidden"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fnd::paths::lastPathComponent(c.path), c.last) << c.path;
        EXPECT_EQ(fnd::paths::deletingLastPathComponent(c.path), c.parent) << c.path;
        EXPECT_EQ(fnd::paths::pathExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(fnd::paths::deletingPathExtension(c.path), c.noExt) << c.path;
    }
    // join leaves one slash between the parts, never two and never none.
    EXPECT_EQ(fnd::paths::join("/a/", "/b"), "/a/b");
    EXPECT_EQ(fnd::paths::join("/a", "b"), "/a/b");
}

TEST_F(Storage, FilesCreateReadSizeAndRemoveATree) {
    const std::string dir = fnd::paths::join(fnd::paths::documents(), "x/y/z");
    // Also creates the missing x and y on the way.
    ASSERT_TRUE(fnd::files::createDirectory(dir));
    const std::string file = fnd::paths::join(dir, "f.bin");
    ASSERT_TRUE(fnd::files::write(file, std::string("hello")));
    EXPECT_EQ(fnd::files::size(file), 5u);
    EXPECT_EQ(fnd::files::read(file)->toString(), "hello");
    // A missing path or a folder gives an empty optional, not zero or empty data.
    EXPECT_FALSE(fnd::files::size(fnd::paths::join(dir, "missing")).has_value());
    EXPECT_FALSE(fnd::files::read(dir).has_value()) << "a folder is not a file";

    // Removes a whole tree. Removing a path that never existed still counts as success.
    ASSERT_TRUE(fnd::files::remove(fnd::paths::join(fnd::paths::documents(), "x")));
    EXPECT_FALSE(fnd::files::exists(file));
    EXPECT_TRUE(fnd::files::remove(fnd::paths::join(fnd::paths::documents(), "never-there")));
}

TEST_F(Storage, WriteReplacesContentWithTheModeAsked) {
    const std::string file = fnd::paths::join(fnd::paths::documents(), "key.pem");
    // The long first content would leave a visible tail if the second write did not truncate.
    ASSERT_TRUE(fnd::files::write(file, std::string("old content that is long"), 0600));
    ASSERT_TRUE(fnd::files::write(file, std::string("new"), 0600));
    EXPECT_EQ(fnd::files::read(file)->toString(), "new");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The names in a folder, to see what a write left behind.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    // Sorted so the comparison does not depend on directory iteration order.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A durable replacement is whole or absent: on a disk that takes nothing the
// old content stays, no temporary file is left, and the caller hears false.
TEST_F(Storage, DurableWriteReplacesWholeOrLeavesTheOldContent) {
    const std::string dir = fnd::paths::join(fnd::paths::documents(), "durable");
    const std::string file = fnd::paths::join(dir, "state.json");
    // The durable folder does not exist yet, so writeDurably must create it.
    ASSERT_TRUE(fnd::files::writeDurably(file, std::string("first content, long enough"), 0600));
    ASSERT_TRUE(fnd::files::writeDurably(file, std::string("second"), 0600));
    EXPECT_EQ(fnd::files::read(file)->toString(), "second");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the target remains after each replace: no temporary files beside it.
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"state.json"});

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    rlimit none = saved;
    // A soft limit of 0 makes any write that grows a file fail. The hard limit is kept, so the
    // saved limit can be restored.
    none.rlim_cur = 0;
    const bool limited = setrlimit(RLIMIT_FSIZE, &none) == 0;
    const bool written = fnd::files::writeDurably(file, std::string("third, which the disk refuses"), 0600);
    // Restored before any ASSERT, so an early return cannot leave the process unable to write
    // files.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // If setrlimit was refused, the failed write would prove nothing.
    ASSERT_TRUE(limited);
    EXPECT_FALSE(written);
    EXPECT_EQ(fnd::files::read(file)->toString(), "second");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"state.json"});
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    // lstat reports a link's own mode. 01000 lies outside 0777, so a missing path never matches an
    // expected mode.
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 01000;
}

// The chat store, recordings and downloads live in the home folders: no other
// local user may list or read them.
TEST_F(Storage, TheAppsFoldersAreTheUsersAlone) {
    const std::string root = fnd::paths::join(environment().homeRoot(), "fresh/home");
    // Setting a new root must create it and the standard folders, Preferences included, all 0700.
    fnd::paths::setHomeRoot(root);
    for (const std::string& dir : {root, fnd::paths::documents(), fnd::paths::library(), fnd::paths::caches(),
                                   fnd::paths::tmp(), fnd::paths::join(fnd::paths::library(), "Preferences")})
        EXPECT_EQ(modeOf(dir), 0700u) << dir;
    const std::string nested = fnd::paths::join(fnd::paths::documents(), "a/b/c");
    // Folders made on the way, such as "a", must get 0700 as well.
    ASSERT_TRUE(fnd::files::createDirectory(nested));
    for (const std::string& dir : {fnd::paths::join(fnd::paths::documents(), "a"), nested})
        EXPECT_EQ(modeOf(dir), 0700u) << dir;

    // A home made 0755 by an earlier version: its standard folders are made the
    // user's alone; the root, which the user may have chosen, is left as it is.
    const std::string old = fnd::paths::join(environment().homeRoot(), "old");
    for (const char* dir : {"", "/Documents", "/Library", "/Library/Caches", "/tmp"}) {
        // mkdir's mode is reduced by the umask, so chmod sets exactly 0755.
        ASSERT_EQ(::mkdir((old + dir).c_str(), 0755), 0) << dir;
        ASSERT_EQ(::chmod((old + dir).c_str(), 0755), 0) << dir;
    }
    fnd::paths::setHomeRoot(old);
    EXPECT_EQ(modeOf(old), 0755u);
    for (const std::string& dir : {fnd::paths::documents(), fnd::paths::library(), fnd::paths::caches(),
                                   fnd::paths::tmp()})
        EXPECT_EQ(modeOf(dir), 0700u) << dir;
    // Puts back the environment's home for the rest of the test and its teardown.
    fnd::paths::setHomeRoot(environment().homeRoot());
}

TEST_F(Storage, TheAppsFilesAreTheUsersAloneHoweverTheyAreWritten) {
    const std::string dir = fnd::paths::documents();
    struct Case {
        const char* name;
        bool existsFirst;  // left 0644 by an earlier version
        const char* mode;
        const char* content;  // what the file holds afterwards
    };
    // "x" needs a new file, "ab" appends, and "r+b" opens without truncating, so writing "new"
    // over "old" replaces exactly three bytes.
    const Case cases[] = {
        {"new.bin", false, "wb", "new"},        {"new-plus.wav", false, "wb+", "new"},
        {"new-x.mov", false, "wbx", "new"},     {"append.part", false, "ab", "new"},
        {"old.bin", true, "wb", "new"},         {"old.part", true, "ab", "oldnew"},
        {"old-rw.wav", true, "r+b", "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fnd::paths::join(dir, c.name);
        if (c.existsFirst) {
            // Created with the default mode, then forced to 0644 as the starting state.
            std::ofstream(path) << "old";
            ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        }
        std::FILE* f = fnd::files::openForWriting(path, c.mode);
        ASSERT_NE(f, nullptr) << std::strerror(errno);
        ASSERT_GE(std::fputs("new", f), 0);
        ASSERT_EQ(std::fclose(f), 0);
        // 0600 whether openForWriting created the file or found it 0644.
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(fnd::files::read(path)->toString(), c.content);
    }
    // new.bin exists from the first case, so exclusive creation must fail.
    EXPECT_EQ(fnd::files::openForWriting(fnd::paths::join(dir, "new.bin"), "wbx"), nullptr) << "x: only a new file";
    EXPECT_EQ(fnd::files::openForWriting(fnd::paths::join(dir, "r.bin"), "rb"), nullptr) << "not for writing";
    // A missing parent folder is not created.
    EXPECT_EQ(fnd::files::openForWriting(fnd::paths::join(dir, "missing/f.bin"), "wb"), nullptr);

    const std::string written = fnd::paths::join(dir, "written.json");
    ASSERT_TRUE(fnd::files::write(written, std::string("{}")));
    EXPECT_EQ(modeOf(written), 0600u) << "the default mode";

    // A library that creates the file itself (SQLite) finds it made 0600.
    const std::string store = fnd::paths::join(dir, "store.sqlite");
    ASSERT_TRUE(fnd::files::preparePrivateFile(store));
    EXPECT_EQ(modeOf(store), 0600u);
    // Widened to 0644 on purpose; preparePrivateFile must tighten it again without touching the
    // content.
    ASSERT_TRUE(fnd::files::write(store, std::string("kept"), 0644));
    ASSERT_TRUE(fnd::files::preparePrivateFile(store));
    EXPECT_EQ(modeOf(store), 0600u);
    EXPECT_EQ(fnd::files::read(store)->toString(), "kept") << "an existing file keeps its content";
}

TEST_F(Storage, DefaultsRoundTripEveryKindOfValueAcrossInstances) {
    // Bytes 0 and 0xff check that data is kept as binary, not text.
    fnd::Data bytes(std::vector<std::uint8_t>{0, 1, 0xfe, 0xff});
    const fnd::Dictionary nested{{"n", Value(3)}, {"list", Value(fnd::Array{Value("a"), Value(1.5), Value::null()})}};
    struct Case { const char* key; Value value; };
    const Case cases[] = {
        {"string", Value("聊天室")}, {"int", Value(42)},       {"negative", Value(-7)},
        {"double", Value(0.1)},      {"true", Value(true)},    {"false", Value(false)},
        {"data", Value(bytes)},      {"dict", Value(nested)},  {"empty", Value("")},
    };
    {
        auto& defaults = fnd::UserDefaults::standardUserDefaults();
        for (const auto& c : cases) defaults.setObject(c.value, c.key);
    }
    // A new instance reads the file back, as the next launch would.
    fnd::Singletons::resetAll();
    auto& reread = fnd::UserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        Value v = reread.objectForKey(c.key);
        EXPECT_EQ(v, c.value) << c.key << ": " << v.description();
        // Checked separately, so a value that comes back as another type fails even if Value
        // equality would accept it.
        EXPECT_EQ(v.type(), c.value.type()) << c.key;
    }
    EXPECT_TRUE(reread.objectForKey("never-set").isAbsent());
    EXPECT_EQ(reread.dataForKey("data"), bytes);
    // An integer reads back as its text, but data does not read as a string.
    EXPECT_EQ(reread.stringForKey("int"), "42");
    EXPECT_FALSE(reread.stringForKey("data").has_value());
    EXPECT_EQ(reread.integerForKey("int"), 42);
    EXPECT_TRUE(reread.boolForKey("true"));
}

TEST_F(Storage, DefaultsKeepNumbersJsonHasNoWordForAcrossInstances) {
    const double inf = std::numeric_limits<double>::infinity();
    {
        auto& defaults = fnd::UserDefaults::standardUserDefaults();
        defaults.setObject(Value("token-1"), "login");
        defaults.setObject(Value(std::nan("")), "nan");
        defaults.setObject(Value(inf), "inf");
        defaults.setObject(Value(-inf), "-inf");
        defaults.setObject(Value(fnd::Array{Value(1.5), Value(-inf)}), "list");
    }
    fnd::Singletons::resetAll();
    auto& reread = fnd::UserDefaults::standardUserDefaults();
    EXPECT_EQ(reread.stringForKey("login"), "token-1") << "the stored login survives the next start";
    Value nan = reread.objectForKey("nan");
    // NaN never equals itself, so it is checked by type and isnan instead of EXPECT_EQ.
    EXPECT_EQ(nan.type(), Value::Type::Double);
    EXPECT_TRUE(std::isnan(nan.doubleValue()));
    EXPECT_EQ(reread.objectForKey("inf"), Value(inf));
    EXPECT_EQ(reread.objectForKey("-inf"), Value(-inf));
    EXPECT_EQ(reread.objectForKey("list"), Value(fnd::Array{Value(1.5), Value(-inf)}));
}

TEST_F(Storage, AnUnreadableDefaultsEntryCostsOnlyItself) {
    const std::string path = fnd::UserDefaults::standardUserDefaults().filePath();
    // Reset after taking the path, so the file written next is read by a fresh instance.
    fnd::Singletons::resetAll();
    {
        // "ratio" as an older build wrote an infinite number; "deep" nested past any stack.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << R"(["o",{"login":["s","token-1"],"ratio":["d",null],"count":["i",3],"deep":)" + taggedNest(kHostileDepth) +
                   R"(,"odd":["q",1],"edge":)" + taggedNest(fnd::kMaxValueDepth) + "}]";
    }
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey("login"), "token-1");
    EXPECT_EQ(defaults.integerForKey("count"), 3);
    // "edge" sits exactly at kMaxValueDepth.
    EXPECT_TRUE(defaults.objectForKey("edge").isArray()) << "nesting up to the limit reads";
    // Each bad entry is dropped on its own and logged with its key, while "login" and "count"
    // still read. "odd" carries a tag the reader does not know.
    for (const char* dropped : {"ratio", "deep", "odd"}) {
        EXPECT_TRUE(defaults.objectForKey(dropped).isAbsent()) << dropped;
        EXPECT_TRUE(fnd::Log::capturedContains(std::string("unreadable preferences entry \"") + dropped + "\""))
            << dropped;
    }
}

TEST(TaggedValues, NestAsDeepAsJsonValuesDoAndNoDeeper) {
    // The same chain of arrays as JSON and in the tagged form.
    auto json = [](int levels) { return std::string(static_cast<std::size_t>(levels), '[') + "1" +
                                        std::string(static_cast<std::size_t>(levels), ']'); };
    struct Case { int levels; bool reads; };
    // At the limit both readers succeed; one level more and the hostile depth must both fail
    // without recursing off the stack.
    for (auto c : {Case{fnd::kMaxValueDepth, true}, Case{fnd::kMaxValueDepth + 1, false}, Case{kHostileDepth, false}}) {
        Value fromJson = Value::fromJSON(json(c.levels));
        EXPECT_EQ(!fromJson.isAbsent(), c.reads) << c.levels;
        auto tagged = fnd::tagged::decode(taggedNest(c.levels));
        EXPECT_EQ(tagged.has_value(), c.reads) << c.levels;
        // Compared only when both read, so the two forms give the same value.
        if (tagged && c.reads) {
            EXPECT_EQ(*tagged, fromJson) << c.levels;
        }
    }
}

TEST_F(Storage, DefaultsRemoveKeysBySettingNothing) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject(Value("x"), "a");
    defaults.setObject(Value("y"), "b");
    defaults.removeObjectForKey("a");
    // Storing null removes the key, just as removeObjectForKey does.
    defaults.setObject(Value::null(), "b");
    fnd::Singletons::resetAll();
    // After the reset, the reread file holds neither key.
    EXPECT_TRUE(fnd::UserDefaults::standardUserDefaults().dictionaryRepresentation().empty());
}

TEST_F(Storage, DefaultsFileIsReadableOnlyByTheUser) {
    auto& defaults = fnd::UserDefaults::standardUserDefaults();
    defaults.setObject(Value("secret-ish"), "k");
    // Forces the file to disk before it is examined.
    ASSERT_TRUE(defaults.synchronize());
    struct stat st {};
    ASSERT_EQ(::stat(defaults.filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // rfind with position 0 tests whether the path starts with the Library folder.
    EXPECT_EQ(defaults.filePath().rfind(fnd::paths::library(), 0), 0u) << "kept under Library";
}

TEST_F(Storage, CorruptDefaultsFileReadsAsEmptyAndIsLogged) {
    const std::string path = fnd::UserDefaults::standardUserDefaults().filePath();
    // Four corruptions: text that is not JSON, JSON with an unknown tag inside, bytes that are not
    // valid text, and an empty file. The explicit length of 10 keeps the embedded zero byte.
    for (const std::string& garbage : {std::string("not json at all"), std::string("[\"o\", {\"k\": [\"zz\", 1]}]"),
                                      std::string("\xff\xfe\x00garbage", 10), std::string()}) {
        // Reset before writing, so the next instance reads the garbage instead of cached values.
        fnd::Singletons::resetAll();
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << garbage; }
        auto& defaults = fnd::UserDefaults::standardUserDefaults();
        EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
        // Still usable: a new value is kept and replaces the corrupt file.
        defaults.setObject(Value(1), "fresh");
        fnd::Singletons::resetAll();
        EXPECT_EQ(fnd::UserDefaults::standardUserDefaults().objectForKey("fresh"), Value(1));
    }
    // Just one check after the loop: at least one case must have logged this message.
    EXPECT_TRUE(fnd::Log::capturedContains("unreadable preferences"));
}

// A small archivable record, as the app's login model is.
struct Card : fnd::Coding {
    // Optional, so a name that was never set stays distinct from an empty one.
    std::optional<std::string> name;
    long count = 0;
    std::shared_ptr<Card> inner;

    std::string archiveClassName() const override { return "Card"; }
    void encodeWithCoder(fnd::KeyedArchiver& c) const override {
        // Encoded only when set, so absence survives the round trip.
        if (name) c.encodeObject(Value(*name), "name");
        c.encodeObject(Value(count), "count");
        if (inner) c.encodeObject(*inner, "inner");
    }
    void initWithCoder(const fnd::KeyedUnarchiver& c) override {
        if (Value v = c.decodeObjectForKey("name"); v.isString()) name = v.stringValue();
        count = static_cast<long>(c.decodeObjectForKey("count").integerValue());
        // Built through the registered factory. The cast yields null when the key is absent or
        // holds another class.
        inner = std::dynamic_pointer_cast<Card>(c.decodeCodingForKey("inner"));
    }
};

class Archiver : public PlatformTest {
protected:
    // Registered for every test, since unarchiving finds the factory by the name that
    // archiveClassName returns.
    Archiver() { fnd::KeyedUnarchiver::registerClass("Card", [] { return std::make_shared<Card>(); }); }
};

TEST_F(Archiver, RoundTripKeepsFieldsAbsentValuesAndNestedObjects) {
    Card card;
    card.name = "李律师";
    card.count = 7;
    card.inner = std::make_shared<Card>();
    card.inner->count = -1;
    auto back = fnd::KeyedUnarchiver::unarchive<Card>(fnd::KeyedArchiver::archivedDataWithRootObject(card));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, "李律师");
    EXPECT_EQ(back->count, 7);
    ASSERT_TRUE(back->inner);
    EXPECT_FALSE(back->inner->name.has_value()) << "an absent field stays absent";
    EXPECT_EQ(back->inner->count, -1);
    EXPECT_FALSE(back->inner->inner);
}

TEST_F(Archiver, UnreadableDataDecodesToNothing) {
    Card card;
    card.count = 1;
    const std::string good = fnd::KeyedArchiver::archivedDataWithRootObject(card).toString();
    std::string unknownClass = good;
    // 6 is the length of "Card" with its quotes. This renames the first occurrence to a class
    // nobody registered.
    unknownClass.replace(unknownClass.find("\"Card\""), 6, "\"Gone\"");
    std::string deep = good;
    const std::string fields = R"("$fields":["o",{)";
    ASSERT_NE(deep.find(fields), std::string::npos);
    // Puts the hostile-depth entry first inside the root's $fields object, leaving the rest of the
    // archive valid.
    deep.insert(deep.find(fields) + fields.size(), R"("deep":)" + taggedNest(kHostileDepth) + ",");
    const std::string cases[] = {
        "",                                   // nothing stored
        "garbage",                            // not JSON
        good.substr(0, good.size() / 2),      // truncated
        "[\"o\", {}]",                        // not an archive
        unknownClass,                         // a class nobody registered
        "[\"s\", \"Card\"]",                  // a plain value
        deep,                                 // nested past any stack
    };
    for (const auto& text : cases) {
        // Every case must decode to null rather than throw or crash.
        EXPECT_FALSE(fnd::KeyedUnarchiver::unarchiveObjectWithData(fnd::Data::fromString(text))) << text;
    }
}

TEST(Base64, EncodesAndRejectsMalformedText) {
    struct Case { std::string plain; std::string encoded; };
    // One byte of input gives two padding characters, two bytes give one, and three give none.
    for (const auto& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"}, Case{"foob", "Zm9vYg=="}}) {
        EXPECT_EQ(fnd::base64::encode(fnd::Data::fromString(c.plain)), c.encoded);
        EXPECT_EQ(fnd::base64::decode(c.encoded)->toString(), c.plain);
    }
    // Bad padding counts, a character outside the alphabet, padding at the start, and padding
    // followed by more text.
    for (const char* bad : {"Zg=", "Z===", "Zm9v!", "=Zm9", "Zg==Zg=="}) {
        EXPECT_FALSE(fnd::base64::decode(bad).has_value()) << bad;
    }
    // Line breaks inside the encoded text are skipped when decoding.
    EXPECT_EQ(fnd::base64::decode("Zm9v\nYg==")->toString(), "foob");
}

}  // namespace
