#pragma once
// A signer for the MD5 sign type. The app never signs with MD5, so it makes an
// empty signature whatever it is given.
#include "app/alipay/DataSigner.h"
#include "foundation/Object.h"

namespace dravo {

class MD5DataSigner : public fnd::Object, public DataSigner {
public:
    std::string className() const override { return "MD5DataSigner"; }
    std::string algorithmName() const override { return "MD5"; }
    std::optional<std::string> signString(const std::string& text) override;
};

}  // namespace dravo
