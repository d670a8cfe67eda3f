#pragma once
// The attachment transport of the app: HTTP through net::HttpClient.
#include <memory>

#include "im/ImAttachmentTransport.h"

namespace im {

// Null when the library was built without the HTTP client.
std::shared_ptr<ImAttachmentTransport> makeHttpAttachmentTransport();

}  // namespace im
