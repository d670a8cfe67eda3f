// Stored bodies as the store's two readers read them: wherever the quick
// reader reads a text at all, it reads the bodies the full parser reads, field
// for field.
#include <charconv>

#include "FuzzTarget.h"
#include "im/ImCodec.h"

namespace dravo::fuzz {

namespace {

std::string exactly(double d) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, r.ptr);
}

std::string fieldsOf(const im::ImMessage::Bodies& bodies) {
    std::string out;
    for (const auto& b : bodies) {
        const auto f = b->fields();
        for (const std::string* s : {&f.text, &f.address, &f.displayName, &f.localPath, &f.remotePath, &f.secret,
                                     &f.thumbnailLocalPath, &f.thumbnailRemotePath, &f.thumbnailSecret, &f.action})
            out += std::to_string(s->size()) + ":" + *s;
        for (double d : {f.latitude, f.longitude, f.size.width, f.size.height, f.thumbnailSize.width,
                         f.thumbnailSize.height})
            out += exactly(d) + ",";
        out += "|" + std::to_string(static_cast<long>(f.type)) + "|" + std::to_string(f.duration) + "|" +
               std::to_string(f.fileLength) + "|" + std::to_string(static_cast<long>(f.attachmentState)) + "," +
               std::to_string(static_cast<long>(f.thumbnailState)) + "|" + fnd::Value(f.params).toJSON() + ";";
    }
    return out;
}

}  // namespace

int imStoredBodies(const std::uint8_t* data, std::size_t size) {
    const std::string stored(text(data, size));
    const auto quick = im::ImCodec::bodiesFromStorageQuickly(stored);
    if (!quick) return 0;
    check(fieldsOf(*quick) == fieldsOf(im::ImCodec::bodiesFromStorageDocument(stored)),
          "the quick reader reads stored bodies as the full parser does");
    return 0;
}

}  // namespace dravo::fuzz
