/*
 * Makes MD5DataSigner's signString return an empty signature text for any input.
 */
#include "app/alipay/MD5DataSigner.h"

namespace dravo {

std::optional<std::string> MD5DataSigner::signString(const std::string&) { return std::string(); }

}  // namespace dravo
