#pragma once
// The client's configuration: where the service and its file store are, the
// key shared by every client for encrypted payloads, and the transports.
#include <memory>
#include <string>

#include "foundation/Data.h"
#include "im/ImAttachmentTransport.h"
#include "im/ImTransport.h"

namespace im {

struct ImOptions {
    std::string chatDomain = "im.parle.local";
    std::string groupDomain = "conference.im.parle.local";
    // The AES-256 payload key (32 bytes) that all clients of the service share.
    // It comes from the app's settings; without it, encrypted messages can be
    // neither sent nor read.
    fnd::Data payloadKey;
    // The file store's base URL ("https://files.example.com"); uploads go to
    // <base>/<org>/<app>/chatfiles. Only this origin gets the user's token.
    std::string fileStoreBaseURL;
    std::shared_ptr<ImTransport> transport;
    std::shared_ptr<ImAttachmentTransport> attachmentTransport;
    // Send a delivery receipt for every received one-to-one message.
    bool enableDeliveryNotification = false;
};

}  // namespace im
