/*
 * Holds raw bytes in a vector and converts to and from std::string byte for byte, with no text
 * encoding applied.
 */
#pragma once
// Bytes (NSData).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

struct Data {
    std::vector<std::uint8_t> bytes;

    Data() = default;
    explicit Data(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
    // Each char becomes one byte unchanged, and toString reverses it, so round trips keep embedded
    // zero bytes.
    static Data fromString(std::string_view s) { return Data(std::vector<std::uint8_t>(s.begin(), s.end())); }
    std::string toString() const { return std::string(bytes.begin(), bytes.end()); }

    std::size_t size() const { return bytes.size(); }
    bool empty() const { return bytes.empty(); }
    const std::uint8_t* data() const { return bytes.data(); }
    bool operator==(const Data&) const = default;
};

}  // namespace fnd
