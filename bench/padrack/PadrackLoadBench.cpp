// Loading kits: time and heap of the three bundled kits at 44.1, 48 and 192
// kHz, of one 512 MB sample (16-bit stereo at 48 kHz, converted to 44.1
// kHz), and the heap 64 instances holding the same kit take beside one.
// Counters: peak_MB is the most heap the load held at once beyond what was
// held before it, kit_MB the converted samples the kit keeps; for the large
// sample peak_ratio = peak_MB / kit_MB (goal <= 1.1); for 64 instances of
// the Compressor kit, ratio = heap of 64 / heap of one (goal <= 2) and
// instance_KB what one holds of its own (voices and their event queue).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/padrack/Groove.h"
#include "padrack/Padrack.h"
#include "padrack/SampleBank.h"

namespace {

// The heap this program holds through operator new, now and at its most.
std::atomic<int64_t> gHeld{0};
std::atomic<int64_t> gPeak{0};

void noteAllocated(void* p) {
    if (!p) return;
    const int64_t held = gHeld.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
                         static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (held > peak && !gPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void noteReleased(void* p) {
    if (p) gHeld.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

// Starts a peak measurement: answers the heap held now.
int64_t restartPeak() {
    const int64_t now = gHeld.load(std::memory_order_relaxed);
    gPeak.store(now, std::memory_order_relaxed);
    return now;
}

constexpr double kMegabyte = 1.0e6;

void loadBundledKit(benchmark::State& state, const char* name) {
    const double rate = static_cast<double>(state.range(0));
    int64_t peak = 0;
    int64_t kit = 0;
    for (auto _ : state) {
        plug::SampleBank bank;
        bank.setBankRate(rate);
        const int64_t before = restartPeak();
        if (bank.loadKit(plug::bench::pluginsFolder(), name) == 0) {
            state.SkipWithError("bundled kits not found");
            return;
        }
        peak = gPeak.load(std::memory_order_relaxed) - before;
        kit = bank.report().sampleFloats * 4;
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / kMegabyte;
    state.counters["kit_MB"] = static_cast<double>(kit) / kMegabyte;
}
BENCHMARK_CAPTURE(loadBundledKit, Compressor, "Compressor.txt")
    ->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadBundledKit, 909, "909.txt")->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadBundledKit, Percussion, "Percussion.txt")
    ->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

void put32(std::FILE* f, uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

// A folder holding a kit of one 512 MB sample: 16-bit stereo at 48 kHz, a
// quiet ramp. Written once, removed when the program ends.
class LargeKit {
public:
    LargeKit() {
        folder_ = std::filesystem::temp_directory_path() / ("padrack-large-" + std::to_string(std::rand()));
        std::filesystem::create_directories(folder_ / "samples");
        std::FILE* f = std::fopen((folder_ / "samples" / "large.wav").string().c_str(), "wb");
        if (!f) return;
        constexpr uint32_t kDataBytes = 512u << 20;
        std::fwrite("RIFF", 1, 4, f);
        put32(f, 36 + kDataBytes);
        std::fwrite("WAVEfmt ", 1, 8, f);
        put32(f, 16);
        put32(f, 1 | (2u << 16));
        put32(f, 48000);
        put32(f, 48000 * 4);
        put32(f, 4 | (16u << 16));
        std::fwrite("data", 1, 4, f);
        put32(f, kDataBytes);
        std::vector<int16_t> block(1 << 20);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>((i % 2000) - 1000);
        bool written = true;
        for (uint32_t done = 0; done < kDataBytes && written; done += static_cast<uint32_t>(block.size() * 2)) {
            written = std::fwrite(block.data(), 2, block.size(), f) == block.size();
        }
        written = std::fclose(f) == 0 && written;
        std::FILE* kit = std::fopen((folder_ / "large.txt").string().c_str(), "wb");
        if (!kit) return;
        std::fputs("zal samples,Large,samples,heading,\n1,0,0,36,Large,large.wav,1,127,36,36,1.0,1.0,0,0,\n", kit);
        ready_ = std::fclose(kit) == 0 && written;
    }
    ~LargeKit() {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    bool ready() const { return ready_; }
    std::string folder() const { return folder_.string() + "/"; }

private:
    std::filesystem::path folder_;
    bool ready_ = false;
};

void loadLargeSample(benchmark::State& state) {
    static LargeKit kit;
    if (!kit.ready()) {
        state.SkipWithError("the 512 MB sample could not be written");
        return;
    }
    int64_t peak = 0;
    int64_t converted = 0;
    for (auto _ : state) {
        plug::SampleBank bank;
        bank.setBankRate(44100.0);
        const int64_t before = restartPeak();
        if (bank.loadKit(kit.folder(), "large.txt") != 1) {
            state.SkipWithError(("the 512 MB sample was refused: " + bank.report().refused.front().reason).c_str());
            return;
        }
        peak = gPeak.load(std::memory_order_relaxed) - before;
        converted = bank.report().sampleFloats * 4;
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / kMegabyte;
    state.counters["kit_MB"] = static_cast<double>(converted) / kMegabyte;
    state.counters["peak_ratio"] = converted > 0 ? static_cast<double>(peak) / static_cast<double>(converted) : 0.0;
}
BENCHMARK(loadLargeSample)->Iterations(1)->Unit(benchmark::kSecond);

// Heap of `count` instances, each resumed so it loads the Compressor kit.
int64_t instancesHeap(int count, float rate) {
    const int64_t before = gHeld.load(std::memory_order_relaxed);
    std::vector<std::unique_ptr<plug::Padrack>> instances;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<plug::Padrack>(nullptr);
        p->setKitFolder(plug::bench::pluginsFolder());
        p->changeSampleRate(rate);
        p->onResume();
        if (p->bank().sampleCount() == 0) return -1;
        instances.push_back(std::move(p));
    }
    return gHeld.load(std::memory_order_relaxed) - before;
}

void sixtyFourInstances(benchmark::State& state) {
    int64_t one = 0;
    int64_t many = 0;
    {
        // What an instance holds of its own, before it loads a kit.
        const int64_t before = gHeld.load(std::memory_order_relaxed);
        plug::Padrack idle(nullptr);
        state.counters["instance_KB"] = static_cast<double>(gHeld.load(std::memory_order_relaxed) - before) / 1e3;
    }
    for (auto _ : state) {
        const float rate = static_cast<float>(state.range(0));
        one = instancesHeap(1, rate);
        many = instancesHeap(64, rate);
    }
    if (one <= 0 || many <= 0) {
        state.SkipWithError("bundled kits not found");
        return;
    }
    state.counters["one_MB"] = static_cast<double>(one) / kMegabyte;
    state.counters["sixty_four_MB"] = static_cast<double>(many) / kMegabyte;
    state.counters["ratio"] = static_cast<double>(many) / static_cast<double>(one);
}
BENCHMARK(sixtyFourInstances)->Arg(44100)->Arg(192000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Every allocation of this program goes through these, so the loads' heap is
// counted. The replacements pair malloc with free themselves, which the
// compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocated(p);
    return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    void* p = std::malloc(size ? size : 1);
    noteAllocated(p);
    return p;
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept {
    noteReleased(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
