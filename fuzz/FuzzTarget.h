#pragma once
// The fuzz targets: each feeds one parser of outside data with arbitrary bytes
// and checks what that parser promises (a round trip, a limit, a shape), not
// only that it survives. libFuzzer drives them in the fuzz build (scripts/fuzz);
// the test binaries replay every saved input under fuzz/regressions/<target>/.
//
// Targets that read files expect a home folder (fnd::paths::setHomeRoot), as the
// tests' harness and the fuzz build's start-up give them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace im {
class ImStanza;
}

namespace dravo::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// A broken promise. The fuzz build aborts on it, so libFuzzer saves the input;
// a test replay reports it as a failure.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
inline void check(bool ok, const char* promise) {
    if (!ok) throw Failure(promise);
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}
bool isValidUtf8(std::string_view s);

struct Target {
    const char* name;  // its folder under fuzz/regressions/ and the fuzz binary's suffix
    Entry entry;
};

// The saved inputs of a target (fuzz/regressions/<name>/*), in name order.
std::vector<std::string> savedInputs(const std::string& target);
// The folder of saved inputs of a target.
std::string regressionFolder(const std::string& target);
// Runs one input through a target: the promise it broke, or nothing.
std::optional<std::string> brokenPromise(Entry entry, const std::string& bytes);
// Every saved input of a target run through it: a line for each broken promise,
// and one when nothing is saved (a misplaced folder must not pass unnoticed).
std::vector<std::string> replaySaved(const Target& target);

// Parsers of the platform layer.
int valueJson(const std::uint8_t* data, std::size_t size);
int keyedArchive(const std::uint8_t* data, std::size_t size);
int userDefaults(const std::uint8_t* data, std::size_t size);
int stringsTable(const std::uint8_t* data, std::size_t size);
int wavReader(const std::uint8_t* data, std::size_t size);
int imageData(const std::uint8_t* data, std::size_t size);
int imPayload(const std::uint8_t* data, std::size_t size);
int imStanza(const std::uint8_t* data, std::size_t size);
// The stream of the XMPP client: libstrophe's parser, then the transport's tree.
int imXmppStanza(const std::uint8_t* data, std::size_t size);
// What the client reads of a stanza it received, held to what it promises (the
// two stanza targets end with it).
void readAsReceived(const im::ImStanza& stanza);
// Round two: pictures and stored messages.
int gifDecoder(const std::uint8_t* data, std::size_t size);
int imStoredPayload(const std::uint8_t* data, std::size_t size);
// The store's two readers of stored bodies, held to one another.
int imStoredBodies(const std::uint8_t* data, std::size_t size);

// Parsers of the app.
int httpAnswer(const std::uint8_t* data, std::size_t size);
int emojiEscape(const std::uint8_t* data, std::size_t size);
int emotionMap(const std::uint8_t* data, std::size_t size);
int amrDecoder(const std::uint8_t* data, std::size_t size);
// Round two: animated images, list answers and their cards, pinyin, date texts.
int gifImage(const std::uint8_t* data, std::size_t size);
int contractList(const std::uint8_t* data, std::size_t size);
int pinyin(const std::uint8_t* data, std::size_t size);
int dateTexts(const std::uint8_t* data, std::size_t size);

// The chat rows of peers' messages (fuzz/chat/).
int messageModel(const std::uint8_t* data, std::size_t size);
int messageCells(const std::uint8_t* data, std::size_t size);
int conversationListTexts(const std::uint8_t* data, std::size_t size);

}  // namespace dravo::fuzz
