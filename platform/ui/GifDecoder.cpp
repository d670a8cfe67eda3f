/*
 * Decodes GIF data from memory by walking giflib's records in stream order. Each frame is
 * composited onto one RGBA canvas, and a copy of that canvas becomes the frame's picture. A
 * graphic control extension is held in `control` and applies only to the next image descriptor,
 * while application extensions supply the loop count. Each frame's buffers and pixels are charged
 * against a decoded-pixel budget before drawing. A frame that cannot be afforded, or has no
 * colours, is passed over with skipImageData. decode and layout share read and differ only in the
 * frame limit and in whether pictures are drawn.
 */
#include "ui/GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ui {

namespace {

struct Reader {
    const std::uint8_t* bytes;
    std::size_t size;
    // Advanced by readFromMemory as giflib pulls the stream through sequentially.
    std::size_t pos = 0;
};

// giflib's input callback copies up to `length` bytes from the current position and returns how
// many it copied, which is 0 once the data is used up.
int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<Reader*>(gif->UserData);
    if (length <= 0 || r->pos >= r->size) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(length), r->size - r->pos);
    std::memcpy(out, r->bytes + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
}

// Deleter for the unique_ptr, so every early return from read closes the giflib handle. The close
// error is ignored.
struct CloseGif {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

struct GraphicControl {
    // 0 is the disposal method that leaves the frame in place.
    int disposal = 0;
    int delayHundredths = 0;
    // -1 matches no palette index, because indices run from 0 to 255.
    int transparent = -1;
};

// The row of the frame that the i-th decoded line fills: interlaced frames
// come in four passes (every 8th row from 0, every 8th from 4, every 4th
// from 2, every 2nd from 1).
int interlacedRow(int i, int height) {
    // Each pass's count is the number of rows it covers. For height 10, i = 0..9 maps to rows 0,8
    // | 4 | 2,6 | 1,3,5,7,9.
    int n = (height + 7) / 8;
    if (i < n) return i * 8;
    i -= n;
    n = (height + 3) / 8;
    if (i < n) return 4 + i * 8;
    i -= n;
    n = (height + 1) / 4;
    if (i < n) return 2 + i * 4;
    i -= n;
    return 1 + i * 2;
}

// Reads past a frame's compressed data without decoding it.
bool skipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    // A frame's data is a chain of sub-blocks. The loop reads them until DGifGetCodeNext leaves
    // block null.
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

bool canvasFits(long long width, long long height) {
    // Each side is bounded before the multiplication, so two sides of at most kMaxSide cannot
    // overflow long long.
    return width > 0 && height > 0 && width <= GifDecoder::kMaxSide && height <= GifDecoder::kMaxSide &&
           width * height <= GifDecoder::kMaxCanvasPixels;
}

std::optional<GifFile> read(const fnd::Data& data, std::size_t maxFrames, bool pictures);

}  // namespace

std::optional<GifFile> GifDecoder::decode(const fnd::Data& data, std::size_t maxFrames) {
    return read(data, maxFrames, true);
}

std::optional<GifFile> GifDecoder::layout(const fnd::Data& data) {
    // With no frame limit and no pictures, every frame is only skipped over and nothing is charged
    // to the budget.
    return read(data, std::numeric_limits<std::size_t>::max(), false);
}

bool GifDecoder::isGif(const fnd::Data& data) {
    return data.size() >= 6 &&
           (std::memcmp(data.data(), "GIF87a", 6) == 0 || std::memcmp(data.data(), "GIF89a", 6) == 0);
}

namespace {

std::optional<GifFile> read(const fnd::Data& data, std::size_t maxFrames, bool pictures) {
    if (!GifDecoder::isGif(data)) return std::nullopt;
    Reader reader{data.data(), data.size()};
    int error = 0;
    std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&reader, readFromMemory, &error));
    if (!gif) return std::nullopt;

    GifFile out;
    long long canvasWidth = gif->SWidth, canvasHeight = gif->SHeight;
    // A logical screen with a zero side leaves the canvas size to the first frame.
    const bool screenGiven = canvasWidth > 0 && canvasHeight > 0;
    if (screenGiven && !canvasFits(canvasWidth, canvasHeight)) return std::nullopt;
    std::vector<std::uint8_t> canvas, previous;
    long long budget = GifDecoder::kMaxDecodedPixels;
    std::optional<GraphicControl> control;

    while (out.frames.size() < maxFrames) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // A read error ends decoding and keeps the frames found so far; it does not make the
        // result empty.
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;

        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) break;
            bool looping = false;
            // block[0] is the sub-block length. Byte 1 holds the disposal method in bits 2-4 and
            // the transparency flag in bit 0. Bytes 2-3 hold the little-endian delay, and byte 4
            // holds the transparent index.
            if (block && code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
                GraphicControl c;
                c.disposal = (block[1] >> 2) & 0x07;
                c.delayHundredths = block[2] | (block[3] << 8);
                if (block[1] & 0x01) c.transparent = block[4];
                control = c;
            } else if (block && code == APPLICATION_EXT_FUNC_CODE && block[0] == 11) {
                // Only these two identifiers make later sub-blocks count as loop data.
                looping = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
            }
            bool failed = false;
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) {
                    failed = true;
                    break;
                }
                // In a looping extension, a sub-block whose first data byte is 1 holds the loop
                // count in the next two bytes, little-endian. A later such block overwrites an
                // earlier one.
                if (block && looping && block[0] >= 3 && block[1] == 1)
                    out.loopCount = static_cast<unsigned long>(block[2] | (block[3] << 8));
            }
            if (failed) break;
            continue;
        }
        // Any record other than an extension or an image ends decoding.
        if (type != IMAGE_DESC_RECORD_TYPE) break;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;

        const GifImageDesc desc = gif->Image;
        GifFrame frame;
        frame.width = desc.Width;
        frame.height = desc.Height;
        // The control is consumed here, so a following frame without its own extension gets
        // defaults and no delay.
        const GraphicControl c = control.value_or(GraphicControl{});
        if (control) frame.delayHundredths = control->delayHundredths;
        control.reset();

        // The canvas size is fixed once, by the first frame. With no screen size it is the first
        // frame's right and bottom edges: Left 5 and Width 20 give a width of 25.
        if (out.canvasWidth == 0) {
            if (!screenGiven) {
                canvasWidth = static_cast<long long>(desc.Left) + desc.Width;
                canvasHeight = static_cast<long long>(desc.Top) + desc.Height;
                if (!canvasFits(canvasWidth, canvasHeight)) return std::nullopt;
            }
            out.canvasWidth = static_cast<int>(canvasWidth);
            out.canvasHeight = static_cast<int>(canvasHeight);
        }

        // The frame's local colour table wins over the global one.
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        const long long area = static_cast<long long>(desc.Width) * desc.Height;
        const long long canvasArea = canvasWidth * canvasHeight;
        // The last frame asked for leaves nothing for a frame after it: no
        // saved copy, and its picture is the canvas itself.
        const bool last = out.frames.size() + 1 == maxFrames;
        // Only a disposal-3 frame that another frame will follow needs the pre-frame copy.
        const bool saves = c.disposal == 3 && !last;
        // The canvas itself, the saved copy a restoring frame needs, the
        // picture, and decoding the frame's own rectangle, however little of
        // it lands on the canvas.
        const long long cost = (canvas.empty() ? canvasArea : 0) + (saves && previous.empty() ? canvasArea : 0) +
                               (last ? 0 : canvasArea) + area;
        // For a 100x100 canvas and a full-size first frame with disposal 0, the cost is 10000
        // (canvas) + 10000 (picture) + 10000 (frame pixels) = 30000. A disposal-3 frame adds
        // another 10000 the first time previous is filled. A frame that is passed over keeps its
        // size and delay but gets no rgba.
        if (!pictures || !colors || !colors->Colors || area <= 0 || area > GifDecoder::kMaxCanvasPixels ||
            budget < cost) {
            const bool readable = skipImageData(gif.get());
            out.frames.push_back(std::move(frame));
            // Data that cannot even be skipped stops decoding after the frame is recorded.
            if (!readable) break;
            continue;
        }
        // Allocated once, on the first decoded frame, and zeroed to transparent.
        if (canvas.empty()) canvas.assign(static_cast<std::size_t>(canvasArea) * 4, 0);
        // Copied before drawing so that disposal 3 can put the canvas back afterwards.
        if (saves) previous = canvas;
        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        bool decoded = true;
        for (int i = 0; i < desc.Height; ++i) {
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) {
                decoded = false;
                break;
            }
            const long long y = static_cast<long long>(desc.Top) + (desc.Interlace ? interlacedRow(i, desc.Height) : i);
            // Rows below the canvas are still read from the stream, so later lines stay in step.
            if (y >= canvasHeight) continue;
            for (int x = 0; x < desc.Width; ++x) {
                const long long cx = static_cast<long long>(desc.Left) + x;
                if (cx >= canvasWidth) break;
                const int index = line[static_cast<std::size_t>(x)];
                // Transparent pixels and indices past the table leave the canvas pixel as it was.
                if (index == c.transparent || index >= colors->ColorCount) continue;
                const GifColorType& rgb = colors->Colors[index];
                auto* p = &canvas[static_cast<std::size_t>((y * canvasWidth + cx) * 4)];
                p[0] = rgb.Red;
                p[1] = rgb.Green;
                p[2] = rgb.Blue;
                p[3] = 255;
            }
        }
        // A damaged frame is kept without a picture and is not charged, and decoding ends.
        if (!decoded) {
            out.frames.push_back(std::move(frame));
            break;
        }
        budget -= cost;
        if (last) {
            // The last frame takes the canvas itself, which is why its cost leaves out a picture.
            frame.rgba = std::move(canvas);
            out.frames.push_back(std::move(frame));
            break;
        }
        // A copy, so the canvas can keep changing for the frames that follow.
        frame.rgba = canvas;
        out.frames.push_back(std::move(frame));

        if (c.disposal == 2) {
            // Clearing is clipped to the canvas, like drawing.
            const long long right = std::min(canvasWidth, static_cast<long long>(desc.Left) + desc.Width);
            const long long bottom = std::min(canvasHeight, static_cast<long long>(desc.Top) + desc.Height);
            for (long long y = desc.Top; y < bottom; ++y)
                for (long long x = desc.Left; x < right; ++x)
                    std::memset(&canvas[static_cast<std::size_t>((y * canvasWidth + x) * 4)], 0, 4);
        } else if (c.disposal == 3) {
            // The swap puts the pre-frame copy back as the canvas. previous then holds the drawn
            // canvas until the next saving frame overwrites it.
            canvas.swap(previous);
        }
    }
    return out;
}

}  // namespace

}  // namespace ui
