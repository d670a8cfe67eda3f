// A GIF of 43 bytes whose screen is 4096 x 4096 and whose one 1 x 1 frame
// restores the canvas after it, read as a still picture, as every downloaded
// picture and avatar is (ui::Image from data). Its heap peak must stay near one
// canvas: a bare program that decodes the same data with giflib and paints it
// on one RGBA canvas is the baseline, in the same run.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "HeapCounter.h"
#include "foundation/Data.h"
#include "ui/Image.h"

namespace {

const fnd::Data& stillGif() {
    static const fnd::Data data(std::vector<std::uint8_t>{
        'G', 'I', 'F', '8', '9', 'a',
        0x00, 0x10, 0x00, 0x10, 0x80, 0x00, 0x00,  // screen 4096 x 4096, a table of 2 colours
        0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF,        // red, blue
        0x21, 0xF9, 0x04, 0x0C, 0x00, 0x00, 0x00, 0x00,  // disposal 3: restore the canvas after the frame
        0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,  // a 1 x 1 frame at (0, 0)
        0x02, 0x02, 0x44, 0x01, 0x00,  // LZW: clear, colour 0, end
        0x3B});
    return data;
}

struct Reader {
    const fnd::Data* data;
    std::size_t at = 0;
};

int readGif(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(length), r->data->size() - r->at);
    std::memcpy(out, r->data->data() + r->at, n);
    r->at += n;
    return static_cast<int>(n);
}

// The bare program: giflib reads the frame, which is painted on one canvas.
std::vector<std::uint8_t> bareDecode() {
    Reader reader{&stillGif()};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readGif, &error);
    std::vector<std::uint8_t> canvas;
    if (gif && DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        canvas.assign(static_cast<std::size_t>(gif->SWidth) * static_cast<std::size_t>(gif->SHeight) * 4, 0);
        const SavedImage& frame = gif->SavedImages[0];
        const ColorMapObject* colours = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < frame.ImageDesc.Height; ++y)
            for (int x = 0; x < frame.ImageDesc.Width; ++x) {
                const GifColorType& c = colours->Colors[frame.RasterBits[y * frame.ImageDesc.Width + x]];
                std::uint8_t* p = &canvas[(static_cast<std::size_t>(frame.ImageDesc.Top + y) * gif->SWidth +
                                           static_cast<std::size_t>(frame.ImageDesc.Left + x)) * 4];
                p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
            }
    }
    if (gif) DGifCloseFile(gif, &error);
    return canvas;
}

void AppStill(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ui::Image::imageWithData(stillGif()));
    state.SetLabel("ui::Image from a 43-byte GIF of a 4096 x 4096 screen");
}
void BareStill(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bareDecode());
    state.SetLabel("giflib, painted on one canvas");
}

// MB of heap at the peak of one decode, above what was held before it.
template <class Decode> double peakOf(Decode decode) {
    const long long start = heapcounter::held();
    heapcounter::restartPeak();
    {
        auto kept = decode();
        benchmark::DoNotOptimize(kept);
    }
    return heapcounter::mb(heapcounter::restartPeak() - start);
}

}  // namespace

BENCHMARK(AppStill)->Unit(benchmark::kMillisecond);
BENCHMARK(BareStill)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double bare = peakOf(bareDecode);
    const double app = peakOf([] { return ui::Image::imageWithData(stillGif()); });
    std::printf("\nstill picture of a %zu-byte GIF, 4096 x 4096 screen: heap peak MB above the start\n",
                stillGif().size());
    std::printf("%-36s %10.1f\n%-36s %10.1f\n", "giflib on one canvas (bare)", bare, "app: ui::Image from data", app);
    const double ratio = app / bare;
    std::printf("app / bare: %.2f (must stay below 1.5)\n", ratio);
    return ratio < 1.5 ? 0 : 1;
}
