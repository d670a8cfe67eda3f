#pragma once
// Unguessable values for the loopback IM service and its file store: ids,
// salts, session tokens and file secrets, drawn from the system's
// cryptographic generator (OpenSSL's, seeded by the kernel), so that two
// processes or a restored state never draw the same ones and nobody who has
// seen some can guess the next.
#include <cstddef>
#include <string>

namespace sandbox {

// `bytes` random bytes in lower-case hexadecimal (twice as many characters).
std::string randomHex(std::size_t bytes);

}  // namespace sandbox
