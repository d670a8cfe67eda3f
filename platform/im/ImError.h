#pragma once
// The numeric error the IM client reports with a failed operation.
#include <string>

namespace im {

enum class ImErrorCode : long {
    NotLoggedIn = 1002,        // the user is not signed in
    ServerNotReachable = 1003, // no connection within the wait
    ServerTimeout = 1004,      // the server never confirmed
    AuthenticationFailed = 1005,
    ServerNotTrusted = 1006,   // the server's certificate is not trusted
    ServerNotEncrypted = 1007, // the server offers no encryption where it is required
    NoPermission = 1008,       // no permission, or not found
    MessageEmpty = 1014,       // nothing to send
    ForbiddenWords = 1015,     // the text holds forbidden words
    SendingLimited = 1016,
    BlockedByPeer = 1017,      // refused by the receiver's block list
    FileUploadFailed = 1020,
    FileDownloadFailed = 1021,
    SendFailed = 1040,         // any other send failure
    MessageRejected = 1041,    // the server ended the stream over the message as written
    ChatroomAlreadyJoined = 1044,
    InvalidArgument = 1100,
    DatabaseFailed = 1200,
};

struct ImError {
    long code = 0;
    std::string description;

    ImError() = default;
    ImError(long c, std::string d = {}) : code(c), description(std::move(d)) {}
    ImError(ImErrorCode c, std::string d = {}) : code(static_cast<long>(c)), description(std::move(d)) {}
    bool is(ImErrorCode c) const { return code == static_cast<long>(c); }
};

}  // namespace im
