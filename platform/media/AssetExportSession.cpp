/*
 * Rewrites an ISO base media file box by box without touching samples. topLevelBoxes splits the
 * file into its top-level boxes, and remuxIsoMedia puts them behind a fresh file-type box and maps
 * every old offset to its new place. patchOffsets then rewrites the chunk offset tables in the
 * movie box before anything is written. The session checks the output URL and type and runs the
 * remux on its own thread, with status and error behind one mutex because the worker writes them
 * while callers read.
 */
#include "media/AssetExportSession.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "foundation/Paths.h"

namespace media {

namespace {

struct FileCloser {
    // unique_ptr calls the deleter only for a non-null pointer, so every early return closes an
    // opened file exactly once.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Box {
    std::string type;
    std::uint64_t offset = 0;  // of the header
    std::uint64_t size = 0;    // header included
};

// Big-endian read: bytes 00 00 01 02 give 258.
std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
std::uint64_t be64(const unsigned char* p) { return std::uint64_t(be32(p)) << 32 | be32(p + 4); }
void putBigEndian32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
void putBigEndian64(unsigned char* p, std::uint64_t v) {
    putBigEndian32(p, static_cast<std::uint32_t>(v >> 32));
    putBigEndian32(p + 4, static_cast<std::uint32_t>(v));
}

// The top-level boxes, which must tile the whole file.
std::optional<std::vector<Box>> topLevelBoxes(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return std::nullopt;
    long end = std::ftell(f);
    if (end <= 0) return std::nullopt;
    std::vector<Box> boxes;
    std::uint64_t pos = 0, fileSize = static_cast<std::uint64_t>(end);
    // Each header holds a 32-bit size and a four-character type; the boxes must end exactly at the
    // file's end, so a trailing fragment or an oversized box makes the whole file unrecognised.
    while (pos < fileSize) {
        unsigned char h[16];
        if (fileSize - pos < 8 || std::fseek(f, static_cast<long>(pos), SEEK_SET) != 0 || std::fread(h, 1, 8, f) != 8)
            return std::nullopt;
        std::uint64_t size = be32(h);
        // Size 1 means a 64-bit size follows in the next 8 bytes; size 0 means the box runs to the
        // end of the file.
        if (size == 1) {
            if (std::fread(h + 8, 1, 8, f) != 8) return std::nullopt;
            size = be64(h + 8);
        } else if (size == 0) {
            size = fileSize - pos;
        }
        if (size < 8 || size > fileSize - pos) return std::nullopt;
        boxes.push_back({std::string(reinterpret_cast<char*>(h + 4), 4), pos, size});
        pos += size;
    }
    return boxes;
}

bool isContainer(const std::string& type) {
    // Only these types are descended into when looking for chunk offset tables.
    static const char* kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf", "mvex"};
    for (auto* c : kContainers)
        if (type == c) return true;
    return false;
}

// Moves every chunk offset (stco, co64) inside `bytes` with `map`; false when an
// offset points nowhere or the boxes do not nest properly.
template <class Map> bool patchOffsets(unsigned char* bytes, std::uint64_t size, const Map& map) {
    std::uint64_t pos = 0;
    // Walks one level of boxes inside a buffer with the same size rules as topLevelBoxes and
    // recurses into containers; here a 64-bit size needs 16 header bytes.
    while (pos < size) {
        if (size - pos < 8) return false;
        std::uint64_t boxSize = be32(bytes + pos);
        std::uint64_t header = 8;
        if (boxSize == 1) {
            if (size - pos < 16) return false;
            boxSize = be64(bytes + pos + 8);
            header = 16;
        } else if (boxSize == 0) {
            boxSize = size - pos;
        }
        if (boxSize < header || boxSize > size - pos) return false;
        std::string type(reinterpret_cast<char*>(bytes + pos + 4), 4);
        unsigned char* body = bytes + pos + header;
        std::uint64_t bodySize = boxSize - header;
        if (isContainer(type)) {
            if (!patchOffsets(body, bodySize, map)) return false;
        } else if (type == "stco" || type == "co64") {
            std::uint64_t width = type == "stco" ? 4 : 8;
            // The body is 4 bytes of version and flags, a 32-bit entry count, then the entries; a
            // 20-byte stco body holds at most (20 - 8) / 4 = 3 entries, so a larger count is
            // rejected before reading past the box.
            if (bodySize < 8) return false;
            std::uint64_t count = be32(body + 4);
            if (count > (bodySize - 8) / width) return false;
            for (std::uint64_t i = 0; i < count; ++i) {
                unsigned char* p = body + 8 + i * width;
                auto moved = map(width == 4 ? be32(p) : be64(p));
                // A moved offset that no longer fits 32 bits cannot go back into stco, so the
                // remux fails instead of cutting it short.
                if (!moved || (width == 4 && *moved > 0xffffffffu)) return false;
                if (width == 4)
                    putBigEndian32(p, static_cast<std::uint32_t>(*moved));
                else
                    putBigEndian64(p, *moved);
            }
        }
        pos += boxSize;
    }
    return true;
}

bool copyRange(std::FILE* in, std::FILE* out, std::uint64_t offset, std::uint64_t size) {
    if (std::fseek(in, static_cast<long>(offset), SEEK_SET) != 0) return false;
    // Copies in 64 KiB pieces; any short read or write fails the copy.
    std::vector<char> buffer(1 << 16);
    while (size > 0) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
        if (std::fread(buffer.data(), 1, n, in) != n || std::fwrite(buffer.data(), 1, n, out) != n) return false;
        size -= n;
    }
    return true;
}

fnd::Error avError(long code) { return fnd::Error(AVFoundationErrorDomain, code); }

}  // namespace

std::optional<fnd::Error> remuxIsoMedia(const std::string& input, const std::string& output,
                                        const std::string& majorBrand, bool movieFirst) {
    File in(std::fopen(input.c_str(), "rb"));
    if (!in) return avError(AVErrorFileFormatNotRecognized);
    auto boxes = topLevelBoxes(in.get());
    if (!boxes) return avError(AVErrorFileFormatNotRecognized);
    const Box* moov = nullptr;
    for (auto& b : *boxes)
        if (b.type == "moov") moov = &b;
    // The movie box is read whole into memory, so one over 64 MiB is refused; if several exist,
    // the last one found is used.
    if (!moov || moov->size > (64u << 20)) return avError(AVErrorFileFormatNotRecognized);

    // The new order: file type, (movie,) then the rest as they stood.
    std::vector<const Box*> order;
    if (movieFirst) order.push_back(moov);
    for (auto& b : *boxes)
        if (b.type != "ftyp" && !(movieFirst && &b == moov)) order.push_back(&b);

    unsigned char ftyp[24];
    putBigEndian32(ftyp, sizeof ftyp);
    std::memcpy(ftyp + 4, "ftyp", 4);
    // The brand is padded with spaces and cut to 4 bytes, so "qt  " and "mp42" pass unchanged. The
    // box holds size 24, type, major brand, minor version 0, then the major brand and isom as
    // compatible brands.
    std::memcpy(ftyp + 8, (majorBrand + "    ").data(), 4);
    putBigEndian32(ftyp + 12, 0);
    std::memcpy(ftyp + 16, (majorBrand + "    ").data(), 4);
    std::memcpy(ftyp + 20, "isom", 4);

    std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> moved;  // old offset -> (size, new offset)
    // New offsets are assigned in output order, starting after the 24-byte file-type box.
    std::uint64_t at = sizeof ftyp;
    for (auto* b : order) {
        moved[b->offset] = {b->size, at};
        at += b->size;
    }
    auto map = [&](std::uint64_t old) -> std::optional<std::uint64_t> {
        // Finds the kept box that holds an old offset and shifts the offset by that box's move.
        // With ftyp at 0 (32 bytes), mdat at 32 (1000) and moov at 1032 (500), and the movie
        // first, moov goes to 24 and mdat to 524. Old offset 100 then becomes 100 - 32 + 524 =
        // 592, while an offset inside the old file-type box finds no box and fails.
        auto it = moved.upper_bound(old);
        if (it == moved.begin()) return std::nullopt;
        --it;
        if (old >= it->first + it->second.first) return std::nullopt;
        return old - it->first + it->second.second;
    };

    std::vector<unsigned char> movie(moov->size);
    if (std::fseek(in.get(), static_cast<long>(moov->offset), SEEK_SET) != 0 ||
        std::fread(movie.data(), 1, movie.size(), in.get()) != movie.size())
        return avError(AVErrorFileFormatNotRecognized);
    // Patching happens before the output is opened, so a malformed movie leaves no file behind.
    if (!patchOffsets(movie.data(), movie.size(), map)) return avError(AVErrorFileFormatNotRecognized);

    File out(fnd::files::openForWriting(output, "wbx"));
    // The error code depends on whether the output path already exists.
    if (!out) return avError(fnd::files::exists(output) ? AVErrorFileAlreadyExists : AVErrorUnknown);
    bool ok = std::fwrite(ftyp, 1, sizeof ftyp, out.get()) == sizeof ftyp;
    for (auto* b : order) {
        if (!ok) break;
        ok = b == moov ? std::fwrite(movie.data(), 1, movie.size(), out.get()) == movie.size()
                       : copyRange(in.get(), out.get(), b->offset, b->size);
    }
    // A failed flush also counts as failure, and the file is closed before a failed output is
    // removed.
    ok = std::fflush(out.get()) == 0 && ok;
    out.reset();
    if (!ok) {
        fnd::files::remove(output);
        return avError(AVErrorUnknown);
    }
    return std::nullopt;
}

bool URLAsset::isExportable() const {
    // Exportable means a file URL whose top-level boxes tile the file and include a movie box.
    if (!url_.isFileURL()) return false;
    File f(std::fopen(url_.path().c_str(), "rb"));
    if (!f) return false;
    auto boxes = topLevelBoxes(f.get());
    if (!boxes) return false;
    for (auto& b : *boxes)
        if (b.type == "moov") return true;
    return false;
}

std::vector<std::string> AssetExportSession::exportPresetsCompatibleWithAsset(const URLAsset& asset) {
    if (!asset.isExportable()) return {};
    return {AVAssetExportPresetLowQuality, AVAssetExportPresetMediumQuality, AVAssetExportPresetHighestQuality,
            AVAssetExportPresetPassthrough};
}

AssetExportSession::AssetExportSession(std::shared_ptr<URLAsset> asset, std::string presetName)
    : asset_(std::move(asset)), preset_(std::move(presetName)) {}

AssetExportSession::~AssetExportSession() {
    // Joining a thread from itself throws std::system_error, so the destructor detaches when it
    // runs on the worker. Otherwise it waits for the export, which keeps this pointer valid inside
    // run.
    if (!worker_.joinable()) return;
    // The last holder may be the completion on the export thread itself.
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach();
    else
        worker_.join();
}

AssetExportSessionStatus AssetExportSession::status() const {
    std::lock_guard<std::mutex> g(lock_);
    return status_;
}

std::optional<fnd::Error> AssetExportSession::error() const {
    std::lock_guard<std::mutex> g(lock_);
    return error_;
}

void AssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler) {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Only the first call starts an export; later calls return without running their handler.
        if (status_ != AssetExportSessionStatus::Unknown) return;
        status_ = AssetExportSessionStatus::Exporting;
    }
    worker_ = std::thread([this, handler = std::move(handler)]() mutable { run(std::move(handler)); });
}

void AssetExportSession::run(std::function<void()> handler) {
    std::optional<fnd::Error> failure;
    std::string ext = outputURL_ ? fnd::paths::pathExtension(outputURL_->path()) : "";
    std::string brand;
    // std::string compares with the type constants by content. MPEG-4 accepts .mp4 or .m4v and
    // QuickTime only .mov; any other pairing, or no output URL, leaves the brand empty and fails
    // with the path-extension error. The preset plays no part.
    if (fileType_ == AVFileTypeMPEG4 && (ext == "mp4" || ext == "m4v"))
        brand = "mp42";
    else if (fileType_ == AVFileTypeQuickTimeMovie && ext == "mov")
        brand = "qt  ";
    if (!outputURL_ || !outputURL_->isFileURL() || brand.empty())
        failure = avError(AVErrorInvalidOutputURLPathExtension);
    else if (!asset_ || !asset_->isExportable())
        failure = avError(AVErrorFileFormatNotRecognized);
    else
        failure = remuxIsoMedia(asset_->URL().path(), outputURL_->path(), brand, optimize_);
    {
        // Status and error are set together before the handler runs, so the handler sees the final
        // result.
        std::lock_guard<std::mutex> g(lock_);
        error_ = failure;
        status_ = failure ? AssetExportSessionStatus::Failed : AssetExportSessionStatus::Completed;
    }
    if (handler) handler();
}

}  // namespace media
