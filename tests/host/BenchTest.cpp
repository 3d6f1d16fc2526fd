// plughost bench end to end, and the median it reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/BenchRunner.h"
#include "host/HostedPlugin.h"

namespace plug::host {
namespace {

// The median of an odd count is its middle value after ordering; an even count averages the two
// middle ones, so 2 and 3 give 2.5, and an empty list gives 0.
TEST(Bench, MedianOfOddAndEvenCounts) {
    EXPECT_EQ(median({5.0, 1.0, 3.0}), 3.0);
    EXPECT_EQ(median({4.0, 1.0, 3.0, 2.0}), 2.5);
    EXPECT_EQ(median({}), 0.0);
}

// Without a program set, GainTest's two programs are each measured, giving one result each; the
// short run and warm-up times keep the three runs quick.
TEST(Bench, MeasuresEveryProgramOrTheOneAsked) {
    BenchOptions options;
    options.pluginPath = resolvePluginPath("GainTest");
    options.seconds = 0.05;
    options.warmupSeconds = 0.01;
    options.runs = 3;
    BenchReport report;
    std::string error;
    ASSERT_TRUE(runBenchmark(options, report, error)) << error;
    ASSERT_EQ(report.results.size(), 2u);
    EXPECT_EQ(report.results[1].programName, "Half inverted");
    for (const BenchResult& r : report.results) {
        EXPECT_GT(r.nsPerFrame, 0.0);
        // Over three runs the fastest and slowest bracket the reported median.
        EXPECT_LE(r.fastestNsPerFrame, r.nsPerFrame);
        EXPECT_GE(r.slowestNsPerFrame, r.nsPerFrame);
        // The factor is derived from the median: seconds of audio per second.
        EXPECT_NEAR(r.realtimeFactor * r.nsPerFrame * options.sampleRate, 1e9, 1.0);
    }
    // Setting a program measures only that one, and program 2 does not exist among two, so the run
    // fails with an error naming it.
    options.program = 1;
    report = BenchReport();
    ASSERT_TRUE(runBenchmark(options, report, error)) << error;
    ASSERT_EQ(report.results.size(), 1u);
    EXPECT_EQ(report.results[0].program, 1);
    options.program = 2;
    EXPECT_FALSE(runBenchmark(options, report, error));
    EXPECT_NE(error.find("no program 2"), std::string::npos) << error;
}

}  // namespace
}  // namespace plug::host
