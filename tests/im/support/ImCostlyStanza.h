#pragma once
// The stanza a peer once sent to stall the client that received it: a
// message whose one child holds 37,922 short attributes, all different, in
// fewer bytes than the service carries. What it costs lies in the number of
// attributes on one element, not in its bytes.
#include <cstddef>
#include <string>

namespace imtest {

inline constexpr std::size_t kCostlyAttributes = 37'922;

// The `i`-th of the shortest attribute names XML allows without a prefix:
// those of one character, then of two, then of three.
inline std::string shortAttributeName(std::size_t i) {
    static const std::string first = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const std::string rest = first + "0123456789-.";
    std::string name(1, first[i % first.size()]);
    if (i < first.size()) return name;
    i -= first.size();
    if (i < first.size() * rest.size()) return std::string(1, first[i / rest.size()]) + rest[i % rest.size()];
    i -= first.size() * rest.size();
    return std::string(1, first[i / (rest.size() * rest.size())]) + rest[i / rest.size() % rest.size()] +
           rest[i % rest.size()];
}

// `<x a='' b='' .../>` with `count` attributes, then the name of attribute
// `repeat` once more when it is given (a repeat, which no reader may take).
inline std::string manyAttributesElement(std::size_t count, std::size_t repeat = std::string::npos) {
    std::string x = "<x";
    x.reserve(count * 7 + 16);
    auto append = [&x](std::size_t i) {
        x += ' ';
        x += shortAttributeName(i);
        x += "=''";
    };
    for (std::size_t i = 0; i < count; ++i) append(i);
    if (repeat != std::string::npos) append(repeat);
    return x + "/>";
}

// A chat message to `to` with a body and that element.
inline std::string costlyMessage(const std::string& to, const std::string& id, std::size_t count = kCostlyAttributes) {
    return "<message type='chat' to='" + to + "' id='" + id + "'><body>x</body>" + manyAttributesElement(count) +
           "</message>";
}

}  // namespace imtest
