/*
 * These tests run the demo command in-process and check the pieces it is built from: the phrase
 * synthesizer, the measurement of a plug-in's transfer curve and magnitude response, and the plot
 * image, chart and PNG writer. The demo test captures standard output, finds each plug-in's row in
 * the printed table, and reads back the audio files and PNG headers it wrote. What it expects
 * depends on which plug-ins are built: absent ones must appear as "missing", and their files are
 * not required. The helpers tableLine and pngSize read the printed text and a PNG header without
 * any host code.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/Commands.h"
#include "host/DemoMeasurement.h"
#include "host/DemoPhrase.h"
#include "host/HostedPlugin.h"
#include "host/PlotChart.h"
#include "host/PlotImage.h"
#include "host/PngWriter.h"
#include "host/RenderEngine.h"
#include "tests/support/CommandLine.h"

namespace plug::host {
namespace {

namespace fs = std::filesystem;

using plug::test::runCommand;

// A plug-in counts as built when its resolved library path is a regular file; most expectations
// below branch on this.
bool built(const char* name) { return fs::is_regular_file(resolvePluginPath(name)); }

// The table line of a plug-in and input, or "" when there is none.
std::string tableLine(const std::string& table, const std::string& plugin, const std::string& input = "") {
    // Scans line by line; a match needs the plug-in name and a space at the line's start, and the
    // input text anywhere in it.
    std::size_t pos = 0;
    while (pos < table.size()) {
        const std::size_t end = table.find('\n', pos);
        const std::string line = table.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (line.compare(0, plugin.size() + 1, plugin + " ") == 0 &&
            (input.empty() || line.find(input) != std::string::npos)) {
            return line;
        }
        // A last line without a newline is still checked before the loop ends.
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    return "";
}

// Width and height from a PNG file's signature and header chunk.
bool pngSize(const std::string& path, uint32_t& width, uint32_t& height) {
    std::ifstream f(path, std::ios::binary);
    unsigned char b[24] = {};
    // A file shorter than 24 bytes is refused: 8 signature bytes, the chunk length, "IHDR" at 12,
    // then width at 16 and height at 20.
    if (!f.read(reinterpret_cast<char*>(b), sizeof b)) return false;
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (std::memcmp(b, signature, 8) != 0 || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
    // Big-endian: bytes 00 00 01 A9 give 425.
    width = (uint32_t(b[16]) << 24) | (uint32_t(b[17]) << 16) | (uint32_t(b[18]) << 8) | b[19];
    height = (uint32_t(b[20]) << 24) | (uint32_t(b[21]) << 16) | (uint32_t(b[22]) << 8) | b[23];
    return true;
}

TEST(Demo, WritesAudioTableAndPicturesForEveryBuiltPlugin) {
    const fs::path out = fs::path("demo_test_out");
    fs::remove_all(out);
    testing::internal::CaptureStdout();
    const int status = runCommand(runDemo, {"--quick", "--out", out.string(), "--material",
                                     std::string(PLUG_SOURCE_DIR) + "/demo"});
    const std::string printed = testing::internal::GetCapturedStdout();

    const char* const plugins[] = {"Padrack", "Tierpress", "Ferrotone", "Splitcrush", "Overdrive"};
    bool all = true;
    for (const char* p : plugins) all = all && built(p);
    // Status is 0 only when all five plug-ins are built and 1 otherwise, though the demo still
    // writes what it can.
    EXPECT_EQ(status, all ? 0 : 1) << printed;
    // The table's column header, printed whatever is built.
    EXPECT_NE(printed.find("latency  peak in   RMS in  peak out   RMS out    speed"), std::string::npos) << printed;
    for (const char* f : {"bass-dry.wav", "guitar-dry.wav", "mix.wav", "summary.txt"}) {
        EXPECT_TRUE(fs::is_regular_file(out / f)) << f;
    }
    // Every file plays in any player without clipping.
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() != ".wav") continue;
        AudioData audio;
        std::string error;
        ASSERT_TRUE(readAudioFile(entry.path().string(), audio, error)) << error;
        EXPECT_LE(measureLevels(audio).peak, 1.0) << entry.path().filename();
    }

    for (const char* p : plugins) {
        SCOPED_TRACE(p);
        const std::string line = tableLine(printed, p);
        ASSERT_FALSE(line.empty()) << printed;
        if (!built(p)) {
            EXPECT_NE(line.find("missing"), std::string::npos) << line;
            continue;
        }
        EXPECT_EQ(line.find("missing"), std::string::npos) << line;
        EXPECT_EQ(line.find("failed"), std::string::npos) << line;
        // The speed column shows a realtime factor written with an "x".
        EXPECT_NE(line.find("x"), std::string::npos) << line;  // the speed column
    }
    if (built("Padrack")) {
        // Each drum kit's render must be audible, showing the kit was found.
        for (const char* kit : {"compressor", "909", "percussion"}) {
            AudioData audio;
            std::string error;
            const std::string file = (out / (std::string("padrack-") + kit + ".wav")).string();
            ASSERT_TRUE(readAudioFile(file, audio, error)) << error;
            EXPECT_GT(measureLevels(audio).peak, 0.01) << kit;  // the kit was found and played
        }
        // Where this build draws editors at all, the instrument's and the compressor's are among them.
        if (fs::is_regular_file(out / "overdrive-editor.png")) {
            uint32_t w = 0, h = 0;
            EXPECT_TRUE(pngSize((out / "padrack-editor.png").string(), w, h));
            EXPECT_EQ(w, 425u);
            EXPECT_EQ(h, 380u);
            EXPECT_TRUE(pngSize((out / "tierpress-editor.png").string(), w, h));
            EXPECT_EQ(w, 340u);
            EXPECT_EQ(h, 405u);
        }
    }
    struct Expected {
        const char* plugin;
        const char* phrasePart;
    };
    // An empty phrase part means the effect gets no bass or guitar phrase of its own.
    for (const Expected& e : {Expected{"Tierpress", ""}, Expected{"Ferrotone", ""}, Expected{"Splitcrush", "bass"},
                              Expected{"Overdrive", "guitar"}}) {
        if (!built(e.plugin)) continue;
        SCOPED_TRACE(e.plugin);
        std::string lower;
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        for (char c : std::string(e.plugin)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::vector<std::string> inputs;
        // Inputs: drums when Padrack is built, the named phrase part if any, and the joint
        // bass-and-guitar phrase only when neither applies; Splitcrush with Padrack built thus
        // expects splitcrush-drums.wav and splitcrush-bass.wav.
        if (built("Padrack")) inputs.push_back("drums");
        if (*e.phrasePart) inputs.push_back(e.phrasePart);
        if (!built("Padrack") && !*e.phrasePart) inputs.push_back("bass-and-guitar");
        for (const std::string& input : inputs) {
            EXPECT_TRUE(fs::is_regular_file(out / (lower + "-" + input + ".wav"))) << input;
            uint32_t w = 0, h = 0;
            EXPECT_TRUE(pngSize((out / (lower + "-" + input + "-waveform.png")).string(), w, h)) << input;
            EXPECT_EQ(w, 1200u);
        }
        // One picture of curves for each program the effect ran with.
        int curves = 0;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string file = entry.path().filename().string();
            // A curves file starts with the lower-case name and a dash and ends in "-curves.png",
            // 11 characters; the size check keeps the compare's start position in range.
            if (file.rfind(lower + "-", 0) != 0 || file.size() < 11 ||
                file.compare(file.size() - 11, 11, "-curves.png") != 0) {
                continue;
            }
            uint32_t w = 0, h = 0;
            ASSERT_TRUE(pngSize(entry.path().string(), w, h)) << file;
            EXPECT_EQ(w, 1200u);
            EXPECT_EQ(h, 460u);
            ++curves;
        }
        EXPECT_GE(curves, 1);
        // At least one curves picture, and no more than one for each input the effect ran with.
        EXPECT_LE(curves, static_cast<int>(inputs.size()));
    }
    fs::remove_all(out);
}

TEST(Demo, ReportsMissingMaterialAndBadOptions) {
    testing::internal::CaptureStderr();
    // Missing material fails with status 1 and names the MIDI file it needs.
    EXPECT_EQ(runCommand(runDemo, {"--out", "demo_test_nothing", "--material", "no/such/folder"}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("groove.mid"), std::string::npos);
    // A bad option value and a stray argument are usage errors, status 2.
    EXPECT_EQ(runCommand(runDemo, {"--loudness", "11"}), 2);
    EXPECT_EQ(runCommand(runDemo, {"extra"}), 2);
    fs::remove_all("demo_test_nothing");
}

TEST(DemoPhrase, IsDeterministicAndFillsEveryBar) {
    // Two syntheses with the same arguments must give identical samples.
    const DemoPhrase a = DemoPhrase::synthesize(44100.0, 120.0, 8);
    const DemoPhrase b = DemoPhrase::synthesize(44100.0, 120.0, 8);
    EXPECT_EQ(a.bass.channels, b.bass.channels);
    EXPECT_EQ(a.guitar.channels, b.guitar.channels);
    for (const AudioData* part : {&a.bass, &a.guitar}) {
        ASSERT_EQ(part->channelCount(), 1);
        // Eight bars of two seconds and the closing chord's room.
        EXPECT_EQ(part->frameCount(), static_cast<std::size_t>(std::ceil(18.5 * 44100.0)));
        // Nine slices of 88200 frames (2 s) cover 793800 frames, so the ninth lies in the closing
        // chord's room.
        for (int bar = 0; bar < 9; ++bar) {
            AudioData slice;
            slice.sampleRate = 44100.0;
            const auto begin = part->channels[0].begin() + bar * 88200;
            slice.channels.push_back(std::vector<float>(begin, begin + 88200));
            EXPECT_GT(measureLevels(slice).rms, 0.01) << bar;
        }
    }
    // The bass is scaled to peak at 0.6 and the guitar at 0.5.
    EXPECT_NEAR(measureLevels(a.bass).peak, 0.6, 1e-6);  // normalised; float rounding
    EXPECT_NEAR(measureLevels(a.guitar).peak, 0.5, 1e-6);
}

TEST(DemoMeasurement, MeasuresAKnownGainExactly) {
    std::string error;
    auto plugin = HostedPlugin::load(resolvePluginPath("GainTest"), error);
    ASSERT_TRUE(plugin) << error;
    plugin->start(44100.0, 512);
    // Program 1 makes the gain a constant -6.02 dB, so every measured point must sit that far
    // below its input level.
    plugin->selectProgram(1);  // gain 0.5 with inverted polarity: -6.02 dB everywhere
    DemoMeasurement measure(*plugin);
    const double gainDb = 20.0 * std::log10(0.5);
    // Steps from -60 to 0 dB by 12 give six levels: -60, -48, -36, -24, -12 and 0.
    const auto transfer = measure.transferCurve(DemoMeasurement::levelSteps(-60.0, 0.0, 12.0), 1000.0, 0.01);
    ASSERT_EQ(transfer.size(), 6u);
    for (const auto& p : transfer) EXPECT_NEAR(p.y, p.x + gainDb, 0.01) << p.x;  // window of whole periods
    // One frequency per octave from 20 Hz: 20 × 2^9 = 10240 is the tenth, and 20480 would pass
    // 20000.
    const auto frequencies = DemoMeasurement::logFrequencies(20.0, 20000.0, 1);
    ASSERT_EQ(frequencies.size(), 10u);
    EXPECT_DOUBLE_EQ(frequencies.back(), 10240.0);
    const auto response = measure.magnitudeResponse(frequencies, -20.0);
    ASSERT_EQ(response.size(), frequencies.size());
    for (const auto& p : response) EXPECT_NEAR(p.y, gainDb, 0.05) << p.x;  // correlation over whole periods
    // With the gain constant within tolerance everywhere, the expected level is -18, six below the
    // -12 cap.
    EXPECT_DOUBLE_EQ(DemoMeasurement::linearRegionLevel(transfer, 1.0, 6.0, -12.0), -18.0);
}

TEST(DemoMeasurement, LinearRegionEndsWhereTheGainLeavesTheTolerance) {
    // A limiter-like curve: unity up to -20 dBFS, flat at -20 above it.
    std::vector<DemoMeasurement::Point> curve;
    // Points run from -60 to 0 dB in 4 dB steps; above -20 the gain falls, reaching -4 dB at -16.
    for (double x = -60.0; x <= 0.0; x += 4.0) curve.push_back({x, std::min(x, -20.0)});
    // The expected -26 lies 6 dB below -20, the last point at unity gain.
    EXPECT_DOUBLE_EQ(DemoMeasurement::linearRegionLevel(curve, 1.0, 6.0, -12.0), -26.0);
    // An empty curve yields the same -18 as a curve linear throughout.
    EXPECT_DOUBLE_EQ(DemoMeasurement::linearRegionLevel({}, 1.0, 6.0, -12.0), -18.0);
}

TEST(PlotImage, DrawsInsideItsBoundsOnly) {
    PlotImage image(40, 20, {255, 255, 255});
    // A thick line that mostly leaves the image must touch only pixels inside it.
    image.line(-100.0, -50.0, 500.0, 300.0, {0, 0, 0}, 3.0);  // mostly outside
    image.line(0.0, 10.5, 39.0, 10.5, {255, 0, 0}, 1.0);
    // Pixels are stored as three bytes, red, green and blue, per point.
    EXPECT_EQ(image.pixels().size(), 40u * 20u * 3u);
    const Rgb onLine = image.pixel(20, 10);
    EXPECT_EQ(onLine.r, 255);
    EXPECT_LT(onLine.g, 10);
    const Rgb away = image.pixel(30, 2);
    EXPECT_EQ(away.r, 255);
    EXPECT_EQ(away.g, 255);
    // Text that starts left of the image and holds a byte above 127 must be drawn without failing.
    image.text(-5, 15, "Hz 0.5?\x80", {0, 0, 255}, 2);  // partly outside, with a non-ASCII byte
    // Two 5-pixel glyphs with one spacing column between them: 5 + 1 + 5 = 11.
    EXPECT_EQ(PlotImage::textWidth("Hz", 1), 11);
    // A rectangle reaching past the corner is clipped, so the corner pixel turns green.
    image.fillRect(35, 15, 100, 100, {0, 255, 0});
    EXPECT_EQ(image.pixel(39, 19).g, 255);
    EXPECT_EQ(image.pixel(39, 19).r, 0);
}

TEST(PlotImage, DrawsTheFontGlyphs) {
    PlotImage image(12, 7, {255, 255, 255});
    // Glyphs are 5 × 7 with a spacing column at x = 5, so '|' starts at x = 6 and its centre
    // column is x = 8.
    image.text(0, 0, "T|", {0, 0, 0});
    // 'T': a full top row and a centre stem; '|': a centre column.
    for (int x = 0; x < 5; ++x) EXPECT_EQ(image.pixel(x, 0).r, 0) << x;
    for (int y = 0; y < 7; ++y) EXPECT_EQ(image.pixel(2, y).r, 0) << y;
    EXPECT_EQ(image.pixel(0, 3).r, 255);
    for (int y = 0; y < 7; ++y) EXPECT_EQ(image.pixel(8, y).r, 0) << y;
    EXPECT_EQ(image.pixel(5, 0).r, 255);  // the spacing column
}

TEST(PlotChart, MapsAxesAndWritesAPng) {
    PlotChart chart(0, 0, 400, 300, PlotAxis{20.0, 20000.0, true, "Hz", {100, 1000}, nullptr},
                    PlotAxis{-12.0, 12.0, false, "dB", {0.0}, nullptr}, "chart");
    // The x axis is logarithmic: 20 Hz maps to the left edge, 20000 Hz to the last column.
    EXPECT_DOUBLE_EQ(chart.mapX(20.0), chart.areaLeft());
    EXPECT_DOUBLE_EQ(chart.mapX(20000.0), chart.areaLeft() + chart.areaWidth() - 1);
    // 632.4555 is the square root of 20 × 20000, the midpoint on a logarithmic scale.
    EXPECT_NEAR(chart.mapX(632.4555), chart.areaLeft() + (chart.areaWidth() - 1) / 2.0, 1e-3);  // geometric mean
    // 100 dB is past the axis's 12 dB top, so it maps to the top edge.
    EXPECT_DOUBLE_EQ(chart.mapY(100.0), chart.areaTop());  // clamped to the top edge
    EXPECT_DOUBLE_EQ(chart.mapY(0.0), chart.areaTop() + (chart.areaHeight() - 1) / 2.0);
    PlotImage image(400, 300, plotcolour::kBackground);
    PlotSeries s;
    s.x = {20.0, 1000.0, 20000.0};
    // A NaN and a value off the axis must be drawn without failing.
    s.y = {0.0, std::nan(""), 100.0};
    chart.draw(image, {s});
    const std::string path = "plot_chart_test.png";
    std::string error;
    ASSERT_TRUE(writePng(path, image, error)) << error;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(pngSize(path, w, h));
    EXPECT_EQ(w, 400u);
    EXPECT_EQ(h, 300u);
    std::remove(path.c_str());
    // Writing into a folder that does not exist fails with an error.
    EXPECT_FALSE(writePng("no/such/folder/x.png", image, error));
}

}  // namespace
}  // namespace plug::host
