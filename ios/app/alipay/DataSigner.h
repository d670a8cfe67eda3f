#pragma once
// Something that signs a text for a payment request.
#include <optional>
#include <string>

namespace dravo {

class DataSigner {
public:
    virtual ~DataSigner() = default;
    virtual std::string algorithmName() const = 0;
    // The signature text, or nothing when no signature could be made.
    virtual std::optional<std::string> signString(const std::string& text) = 0;
};

}  // namespace dravo
