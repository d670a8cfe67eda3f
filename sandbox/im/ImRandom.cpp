#include "sandbox/im/ImRandom.h"

#include <openssl/rand.h>

#include <cstdlib>
#include <vector>

#include "foundation/Log.h"

namespace sandbox {

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (bytes > 0 && RAND_bytes(raw.data(), static_cast<int>(bytes)) != 1) {
        // Without randomness every id, salt and token could repeat or be
        // guessed: the service cannot go on safely.
        fnd::log("sandbox: the system's random generator failed");
        std::abort();
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : raw) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xf];
    }
    return out;
}

}  // namespace sandbox
