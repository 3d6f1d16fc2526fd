// The validator end to end: plughost runs as a child process, as in CI, so the
// real-time interposer linked into it is the one under test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/RealtimeProbe.h"

namespace plug::host {
namespace {

// plughost sits in the build folder, one level above the tests' folder; the
// path comes from this program's own location, which also holds under Wine.
std::string plughostPath() {
    const std::string self = platform::executablePath();
    std::string folder = self.substr(0, self.find_last_of("/\\"));
    folder = folder.substr(0, folder.find_last_of("/\\") + 1);
#ifdef _WIN32
    return folder + "plughost.exe";
#else
    return folder + "plughost";
#endif
}

// Runs plughost with the arguments, through the emulator that runs this
// build's programs when there is one (qemu for the 32-bit build).
platform::ChildResult plughost(const std::vector<std::string>& arguments) {
    std::vector<std::string> command;
#ifdef PLUG_HOST_EMULATOR
    std::stringstream emulator(PLUG_HOST_EMULATOR);
    for (std::string word; std::getline(emulator, word, '|');) {
        if (!word.empty()) command.push_back(word);
    }
#endif
    command.push_back(plughostPath());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return platform::runProgram(command, 900.0);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool interposerExpected() {
#if defined(_WIN32) || defined(PLUG_SANITIZED_BUILD)
    return false;
#else
    return true;
#endif
}

TEST(Validate, PassesTheTestPluginInEveryGroup) {
    const std::string junit = "validate_gaintest.xml";
    const auto r = plughost({"validate", "GainTest", "--seed", "5", "--level", "1", "--junit", junit});
    ASSERT_EQ(r.status, platform::ChildResult::Status::Exited) << r.reason;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("seed 5"), std::string::npos) << r.output;
    const std::string xml = readFile(junit);
    EXPECT_NE(xml.find("failures=\"0\""), std::string::npos) << xml;
    for (const char* group : {"identity", "processing", "tail", "latency", "automation", "state", "lifecycle",
                              "realtime", "instrument"}) {
        EXPECT_NE(xml.find(std::string("<testsuite name=\"") + group + "\""), std::string::npos) << group;
    }
    // The real-time checks ran where the interposer exists, and say so where not.
    const bool skipped = xml.find("name=\"replacing entry\" time=\"") != std::string::npos &&
                         xml.find("not available") != std::string::npos;
    EXPECT_EQ(skipped, !interposerExpected()) << xml;
    std::remove(junit.c_str());
}

TEST(Validate, CatchesDeliberatelyBrokenPlugins) {
    struct Case {
        const char* plugin;
        const char* group;
        std::string expected;  // in the report
    };
    const Case cases[] = {
        {"WritePastEnd", "processing", "samples past its end"},
        {"AllocInProcess", "realtime",
         interposerExpected() ? "FAIL  replacing entry: " : "skip  replacing entry: not available"},
        {"AllocInProcess", "realtime", interposerExpected() ? "allocations" : "skip  accumulating entry"},
        {"CrashOnBadIndex", "lifecycle", "FAIL  indices -1 and 1000 on indexed opcodes: crashed"},
        // Reported lengths beyond 10 s fail before any buffer or loop follows them.
        {"HugeReports", "latency", "reports a latency of 2147483647 samples, more than 10 s (441000) at 44100 Hz"},
        {"HugeReports", "tail", "reports a tail of 2147483647 samples, more than 10 s (441000) at 44100 Hz"},
    };
    for (const Case& c : cases) {
        const auto r = plughost({"validate", c.plugin, "--seed", "9", "--level", "1", "--group", c.group});
        ASSERT_EQ(r.status, platform::ChildResult::Status::Exited) << c.plugin << ": " << r.reason;
        const bool shouldFail = c.expected.rfind("skip", 0) != 0;
        EXPECT_EQ(r.exitCode, shouldFail ? 1 : 0) << c.plugin << "\n" << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.plugin << "\n" << r.output;
        if (shouldFail) {
            EXPECT_NE(r.output.find("reproduce: plughost validate " + std::string(c.plugin) + " --seed 9 --level 1 --group " + c.group),
                      std::string::npos)
                << r.output;
        }
    }
}

#if !defined(_WIN32)
// Each blocking or waiting call made from process fails both processing
// entries of the realtime group, and the report names the call.
TEST(Validate, TheRealtimeProbeCatchesBlockingCalls) {
    if (!interposerExpected()) GTEST_SKIP() << "no interposer in this build";
    struct Case {
        const char* plugin;
        std::vector<std::string> calls;  // the first call seen is one of these
    };
    const Case cases[] = {
        {"SleepInProcess", {"nanosleep", "clock_nanosleep"}},
        {"WaitInProcess", {"pthread_cond_clockwait", "pthread_cond_timedwait"}},
        {"YieldInProcess", {"sched_yield"}},
        {"StatInProcess", {"stat", "stat64", "statx"}},
        {"FutexInProcess", {"futex"}},
        {"SeekInProcess", {"fseek", "fseeko", "lseek"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plugin);
        const auto r = plughost({"validate", c.plugin, "--seed", "4", "--level", "1", "--group", "realtime"});
        ASSERT_EQ(r.status, platform::ChildResult::Status::Exited) << r.reason;
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find("FAIL  replacing entry: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("FAIL  accumulating entry: "), std::string::npos) << r.output;
        bool named = false;
        for (const std::string& call : c.calls) named = named || r.output.find("(first: " + call + ")") != std::string::npos;
        EXPECT_TRUE(named) << r.output;
        // The parameter entries make no such call and pass.
        EXPECT_EQ(r.output.find("FAIL  set-parameter entry"), std::string::npos) << r.output;
    }
}
#endif

TEST(Validate, ACrashedCheckEndsOnlyThatCheck) {
    const std::string junit = "validate_crash.xml";
    const auto r = plughost({"validate", "CrashOnBadIndex", "--seed", "3", "--level", "1", "--group", "lifecycle,identity",
                             "--junit", junit});
    ASSERT_EQ(r.status, platform::ChildResult::Status::Exited) << r.reason;
    EXPECT_EQ(r.exitCode, 1);
    const std::string xml = readFile(junit);
    // Exactly one failure: the crashed check; the checks after it still ran and passed.
    EXPECT_NE(xml.find("failures=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("name=\"null and negative-size state and event blocks\" time=\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<testsuite name=\"identity\" tests=\"5\" failures=\"0\""), std::string::npos) << xml;
    std::remove(junit.c_str());
}

TEST(Validate, RefusesBadCommandLinesAndMissingPlugins) {
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    const Case cases[] = {
        {{"validate"}, 2},
        {{"validate", "GainTest", "--level", "11"}, 2},
        {{"validate", "GainTest", "--level", "0"}, 2},
        {{"validate", "GainTest", "--seed", "-4"}, 2},
        {{"validate", "GainTest", "--group", "nonsense"}, 2},
        {{"validate", "GainTest", "--bogus", "1"}, 2},
        {{"validate", "NoSuchPlugin", "--level", "1"}, 1},
        {{"validate", "NullMain", "--level", "1"}, 1},
        {{"validate", "NullDispatch", "--level", "1"}, 1},
    };
    for (const Case& c : cases) {
        const auto r = plughost(c.words);
        ASSERT_EQ(r.status, platform::ChildResult::Status::Exited) << c.words.back();
        EXPECT_EQ(r.exitCode, c.status) << c.words.back() << "\n" << r.output;
    }
}

#ifndef _WIN32
// Dies by a signal. An abort rather than a null dereference: the sanitizer
// build turns a bad access into an ordinary exit with a report.
int crashes(void*) {
    std::abort();
}
int answers7(void*) {
    std::printf("hello from the child\n");
    return 7;
}
int hangs(void*) {
    for (;;) {
    }
}

TEST(ChildProcess, ReportsExitCrashAndHang) {
    auto r = platform::runForked(&answers7, nullptr, 60.0);
    EXPECT_EQ(r.status, platform::ChildResult::Status::Exited);
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_EQ(r.output, "hello from the child\n");
    r = platform::runForked(&crashes, nullptr, 60.0);
    EXPECT_EQ(r.status, platform::ChildResult::Status::Crashed) << r.reason;
    r = platform::runForked(&hangs, nullptr, 0.5);
    EXPECT_EQ(r.status, platform::ChildResult::Status::TimedOut);
}
#endif

}  // namespace
}  // namespace plug::host
