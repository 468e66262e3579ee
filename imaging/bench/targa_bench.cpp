// Decoding and encoding a 1920 x 1080 run-length Targa, beside ImageMagick's convert on
// the same file (when it is installed); reading a developer block of a million items beside
// one a quarter that size, whose time per item shows the read is linear.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/image_source.h"
#include "imaging/targa.h"

namespace {

// Picture, Encode and the MP/s counters all take the size from here, but the convert command in
// BM_ConvertEncodeRle spells out 1920x1080 as text and has to be changed along with it.
const int kW = 1920, kH = 1080;

// A rendered-looking frame: flat background, gradients and a noisy band.
std::vector<uint32_t> Picture() {
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
    uint32_t seed = 12345;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t v;
            // Rows 0 to 359 are flat, 360 to 719 the gradient and 720 to 1079 noise, so long runs,
            // short runs and pixels that hardly repeat are all coded.
            if (y < kH / 3) {
                v = 0xFF203040u;
            } else if (y < 2 * kH / 3) {
                // Red climbs from 0 to 254 across the row and holds each value for 7 or 8 pixels,
                // which leaves short runs; green changes only from row to row.
                v = 0xFF000000u | static_cast<uint32_t>(x * 255 / kW) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 | 0x80;
            } else {
                // Unsigned arithmetic wraps, and the seed starts the same on each call, so each
                // benchmark gets the same noise.
                seed = seed * 1103515245u + 12345u;
                v = 0xFF000000u | (seed >> 8 & 0xFFFFFF);
            }
            px[static_cast<size_t>(y) * kW + x] = v;
        }
    return px;
}

std::string Path(const char* name) { return std::string("/tmp/kx_bench_") + name; }

void Encode(const std::vector<uint32_t>& px, const std::string& path) {
    int f = TgaCreateFile(path, kW, kH, 24, true);
    for (int y = 0; y < kH; ++y) TgaWriteRow(f, kW, 24, &px[static_cast<size_t>(y) * kW]);
    TgaClose(f, nullptr, 1.0f, 24, 0, kTgaStraightAlpha);
}

void BM_TargaEncodeRle(benchmark::State& state) {
    std::vector<uint32_t> px = Picture();
    // The picture is made before the loop, so the time covers creating, writing and closing the
    // file, but not drawing it.
    for (auto _ : state) Encode(px, Path("encode.tga"));
    state.counters["MP/s"] = benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_TargaDecodeRle(benchmark::State& state) {
    Encode(Picture(), Path("decode.tga"));
    FileSource source;
    source.Open(Path("decode.tga"));
    const int flags = static_cast<int>(state.range(0));
    // The source stays open across iterations, while a new Image is built and destroyed in each,
    // so that cost is part of the time.
    for (auto _ : state) {
        Image image;
        benchmark::DoNotOptimize(TgaRead(source, image, flags));
    }
    state.SetLabel(flags ? "plain rows" : "packed rows");
    state.counters["MP/s"] = benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// A small Targa whose developer block holds `items` items, as bytes.
std::string DeveloperTarga(uint32_t items) {
    // An 18-byte header for one uncompressed 24-bit pixel: type 2, width 1, height 1. With the 3
    // pixel bytes after it, the developer block starts at byte 21.
    std::string b(18, '\0');
    b[2] = 2;
    b[12] = 1;
    b[14] = 1;
    b[16] = 24;
    b += std::string(3, '\x40');
    auto put = [&b](uint32_t v) {
        // Lowest byte first, as Targa stores its numbers, whatever the machine's own order.
        for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
    };
    const uint32_t developer = static_cast<uint32_t>(b.size());
    b += "TLEZ";
    for (uint32_t v : {2u, 0u, 0u, 0u, items}) put(v);
    // An item is six floats and three integers, 36 bytes, so a million of them make 36 MB.
    for (uint32_t n = 0; n < items; ++n) {
        for (int k = 0; k < 6; ++k) {
            const float f = static_cast<float>(n + k);
            uint32_t w;
            std::memcpy(&w, &f, 4);
            put(w);
        }
        for (uint32_t k = 0; k < 3; ++k) put(n ^ k);
    }
    // The 26-byte footer: no extension area, the developer block's offset (21), then the
    // signature, whose explicit length of 18 keeps its closing zero byte.
    put(0);
    put(developer);
    b += std::string("TRUEVISION-XFILE.\0", 18);
    return b;
}

void BM_TargaDeveloperBlock(benchmark::State& state) {
    const uint32_t items = static_cast<uint32_t>(state.range(0));
    const std::string bytes = DeveloperTarga(items);
    for (auto _ : state) {
        MemorySource source(bytes);
        Image image;
        // The item count is checked too, so a read that passed over the block cannot count as a
        // fast one.
        if (TgaRead(source, image, 0) != 0 || image.developerItems.size() != items)
            state.SkipWithError("not read whole");
        benchmark::DoNotOptimize(image.developerItems.data());
    }
    state.SetLabel(std::to_string(items) + " items");
    // The inverted rate gives seconds over items times 1e-9: a million items in 50 ms show as 50.
    state.counters["ns_per_item"] = benchmark::Counter(
        double(items) * state.iterations() * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One run of a shell command per iteration, timed from outside (process start included).
void RunTool(benchmark::State& state, const std::string& command) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) {
        state.SkipWithError("ImageMagick missing");
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
        // This time counts only because both callers are registered with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void BM_ConvertDecodeRle(benchmark::State& state) {
    Encode(Picture(), Path("decode.tga"));
    // Writing to null: discards the decoded picture, so no output file adds to the time.
    RunTool(state, "convert " + Path("decode.tga") + " null:");
}

void BM_ConvertEncodeRle(benchmark::State& state) {
    Encode(Picture(), Path("decode.tga"));
    // The source is a raw RGB file, so the decode side costs next to nothing.
    std::system(("convert " + Path("decode.tga") + " -depth 8 rgb:" + Path("source.rgb")).c_str());
    // Raw RGB carries no header, so the size and depth must be given before the file's name.
    RunTool(state, "convert -size 1920x1080 -depth 8 rgb:" + Path("source.rgb") + " -compress RLE " + Path("im.tga"));
}

}  // namespace

BENCHMARK(BM_TargaEncodeRle)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargaDecodeRle)->Arg(0)->Arg(kLoadPlainRows)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargaDeveloperBlock)->Arg(250000)->Arg(1000000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertDecodeRle)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertEncodeRle)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
