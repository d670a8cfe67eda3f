// Stored bodies as the store's two readers read them: wherever the quick
// reader reads a text at all, it reads the bodies the full parser reads, field
// for field.
#include "FuzzTarget.h"
#include "im/ImCodec.h"

namespace dravo::fuzz {

int imStoredBodies(const std::uint8_t* data, std::size_t size) {
    const std::string stored(text(data, size));
    const auto quick = im::ImCodec::bodiesFromStorageQuickly(stored);
    if (!quick) return 0;
    // Compared as the store's writer writes them: every stored field, by the
    // same table the readers go by (doubles written to round-trip exactly).
    check(im::ImCodec::bodiesToStorage(*quick) ==
              im::ImCodec::bodiesToStorage(im::ImCodec::bodiesFromStorageDocument(stored)),
          "the quick reader reads stored bodies as the full parser does");
    return 0;
}

}  // namespace dravo::fuzz
