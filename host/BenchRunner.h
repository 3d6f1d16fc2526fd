// Measures a plug-in's processing speed: nanoseconds per frame and the
// real-time factor for each program, on one pinned thread, warm-up excluded,
// the median of several runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plug::host {

struct BenchOptions {
    std::string pluginPath;
    int32_t program = -1;  // -1: every program
    double seconds = 2.0;  // audio per run
    double sampleRate = 44100.0;
    int32_t blockSize = 512;
    int runs = 5;
    double warmupSeconds = 0.5;
};

struct BenchResult {
    int32_t program = 0;
    std::string programName;
    double nsPerFrame = 0.0;  // median over the runs
    double fastestNsPerFrame = 0.0;
    double slowestNsPerFrame = 0.0;
    double realtimeFactor = 0.0;  // seconds of audio per second of processing, from the median
};

struct BenchReport {
    std::string pluginName;
    std::string pinnedTo;  // empty when the thread could not be pinned
    std::vector<BenchResult> results;
};

class GuardedBuffers;
class HostedPlugin;

// One instance as runBenchmark times it: loaded from `options.pluginPath`,
// started at the rate and block size on `program`, its input or notes made
// in advance; each call plays the same frames again. Another host can time
// its own path to the plug-in in turns with this one.
class BenchSession {
public:
    BenchSession();
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    bool open(const BenchOptions& options, int32_t program, std::string& error);
    std::string programName() const;
    int64_t runFrames() const { return runFrames_; }
    // Plays the warm-up frames, untimed.
    void warmUp();
    // Plays a run's frames; answers the nanoseconds it took.
    double playOnce();

private:
    struct Block;
    double play(std::vector<Block>& blocks);

    std::unique_ptr<HostedPlugin> plugin_;
    std::unique_ptr<GuardedBuffers> outputs_;
    std::vector<std::vector<float>> input_;
    std::vector<float*> pointers_;
    std::vector<Block> warmBlocks_;
    std::vector<Block> blocks_;
    int64_t runFrames_ = 0;
};

// Answers false with a one-line error when the plug-in cannot be loaded or the
// program does not exist.
bool runBenchmark(const BenchOptions& options, BenchReport& report, std::string& error);

// Median of the values (the mean of the middle two for an even count).
double median(std::vector<double> values);

// What the benchmark plays, so other hosts can time the same work: an
// effect's stereo input of `frames` frames (three sines at about -12 dBFS,
// the right channel 0.9 times the left), and an instrument's note-ons, one
// every eighth of a second, in the frames [from, from + count).
std::vector<std::vector<float>> benchInput(double sampleRate, std::size_t frames);
struct BenchNote {
    int64_t frame;
    uint8_t key;
    uint8_t velocity;
};
std::vector<BenchNote> benchNotes(double sampleRate, int64_t from, int64_t count);

}  // namespace plug::host
