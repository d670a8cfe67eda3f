#pragma once
// Something that checks a signature made over a text.
#include <string>

namespace dravo {

class DataVerifier {
public:
    virtual ~DataVerifier() = default;
    virtual std::string algorithmName() const = 0;
    virtual bool verifyString(const std::string& text, const std::string& sign) = 0;
};

}  // namespace dravo
