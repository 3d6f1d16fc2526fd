/*
 * Runs the validator with each check group in a child process, either forked or the same
 * executable relaunched with --child. The child runs runValidationGroup and reports on standard
 * output in tab-separated lines: @count, @begin, @check and @end, or @error or @unloadable.
 * runValidation parses those lines into CheckResult records. When a child crashes, hangs or ends
 * without @end, the check it last began is recorded as failed and a new child resumes at the next
 * check. The parent then prints per-group summaries and a total line with the seed, and can write
 * a JUnit XML file.
 */
#include "host/ValidateRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "host/Commands.h"
#include "host/ValidateChecks.h"
#include "platform/ChildProcess.h"

namespace plug::host {

namespace {

using Clock = std::chrono::steady_clock;

// One check's outcome, either parsed from a child's @check line or made by the parent for a crash.
// The summary counters index by this status as 0 pass, 1 fail, 2 warn, 3 skip.
struct CheckResult {
    std::string group;
    std::string name;
    CheckStatus status = CheckStatus::Fail;
    std::string detail;
    double seconds = 0.0;
};

// One line of the protocol: fields separated by tabs, so tabs and line breaks
// inside a field become spaces.
std::string field(std::string text) {
    // Tabs and line breaks are the protocol's separators, so they are replaced to keep the field
    // count and line count intact.
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

// Flushes after every line, so lines already written reach the parent even when a check then
// crashes. The parent relies on this to learn which check was running.
void emit(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Always returns at least one element, so f[0] exists even for an empty line. For example, ""
// gives {""} and "a\tb\t" gives {"a", "b", ""}.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

// Any unknown word, including "fail", maps to Fail.
CheckStatus parseStatus(const std::string& word) {
    if (word == "pass") return CheckStatus::Pass;
    if (word == "warn") return CheckStatus::Warn;
    if (word == "skip") return CheckStatus::Skip;
    return CheckStatus::Fail;
}

// Looks up a group by exact name and returns nullptr when none matches.
const CheckGroup* findGroup(const std::string& name) {
    for (const CheckGroup& g : checkGroups()) {
        if (name == g.name) return &g;
    }
    return nullptr;
}

// Passed to the forked child through runForked's void pointer. options points at the parent's
// ValidateOptions.
struct ChildRequest {
    const ValidateOptions* options;
    std::string group;
    int firstCheck;
};

int childBody(void* context) {
    const ChildRequest* request = static_cast<const ChildRequest*>(context);
    return runValidationGroup(*request->options, request->group, request->firstCheck);
}

// Besides the four entities, bytes below 0x20, such as tab and newline, become spaces. Apostrophes
// pass through, since every attribute below is double-quoted.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

// Builds the whole document in memory and writes it in one call. It answers false when writing
// fails, and the error text is dropped.
bool writeJunit(const std::string& path, const ValidateOptions& options, const std::vector<CheckResult>& results,
                const std::vector<std::string>& groups) {
    std::ostringstream f;
    // An empty group name counts across all groups, which the top-level totals use.
    auto count = [&](const std::string& group, CheckStatus status) {
        return std::count_if(results.begin(), results.end(), [&](const CheckResult& r) {
            return (group.empty() || r.group == group) && r.status == status;
        });
    };
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    f << "<testsuites name=\"plughost validate " << xmlEscape(options.plugin) << "\" tests=\"" << results.size()
      << "\" failures=\"" << count("", CheckStatus::Fail) << "\" skipped=\"" << count("", CheckStatus::Skip) << "\">\n";
    for (const std::string& group : groups) {
        long tests = 0;
        double seconds = 0.0;
        for (const CheckResult& r : results) {
            if (r.group == group) {
                ++tests;
                seconds += r.seconds;
            }
        }
        f << "  <testsuite name=\"" << xmlEscape(group) << "\" tests=\"" << tests << "\" failures=\""
          << count(group, CheckStatus::Fail) << "\" skipped=\"" << count(group, CheckStatus::Skip) << "\" time=\""
          << seconds << "\">\n";
        // Seed and level are repeated in every suite so that any one suite carries enough to rerun
        // it.
        f << "    <properties><property name=\"seed\" value=\"" << options.seed << "\"/><property name=\"level\" value=\""
          << options.level << "\"/></properties>\n";
        for (const CheckResult& r : results) {
            if (r.group != group) continue;
            f << "    <testcase classname=\"" << xmlEscape(options.plugin + "." + group) << "\" name=\""
              << xmlEscape(r.name) << "\" time=\"" << r.seconds << "\"";
            // Failure messages carry the seed, so a single test case can be reproduced.
            if (r.status == CheckStatus::Fail) {
                f << ">\n      <failure message=\"" << xmlEscape(r.detail) << " (seed " << options.seed
                  << ")\"/>\n    </testcase>\n";
            } else if (r.status == CheckStatus::Skip) {
                f << ">\n      <skipped message=\"" << xmlEscape(r.detail) << "\"/>\n    </testcase>\n";
            } else if (r.status == CheckStatus::Warn) {
                // A warning passes; its text goes where JUnit readers show a passing case's output.
                f << ">\n      <system-out>warning: " << xmlEscape(r.detail) << "</system-out>\n    </testcase>\n";
            } else {
                // A passing case is a self-closing testcase element.
                f << "/>\n";
            }
        }
        f << "  </testsuite>\n";
    }
    f << "</testsuites>\n";
    std::string error;
    return writeFileText(path, f.str(), error);
}

}  // namespace

// Built once on first use. Its order sets both the run order and the report order.
const std::vector<CheckGroup>& checkGroups() {
    static const std::vector<CheckGroup> groups = {
        {"identity", identityChecks},     {"processing", processingChecks}, {"tail", tailChecks},
        {"latency", latencyChecks},       {"automation", automationChecks}, {"state", stateChecks},
        {"lifecycle", lifecycleChecks},   {"realtime", realtimeChecks},     {"instrument", instrumentChecks},
    };
    return groups;
}

std::vector<std::string> validationGroupNames() {
    std::vector<std::string> names;
    for (const CheckGroup& g : checkGroups()) names.push_back(g.name);
    return names;
}

// Exits with 2 for an unknown group, 3 when the plug-in cannot be loaded, and 0 after @end. A
// crash inside a check leaves no @check line or @end line, and the parent reads that as a failure.
int runValidationGroup(const ValidateOptions& options, const std::string& groupName, int firstCheck) {
    platform::exitQuietlyOnCrash();
    const CheckGroup* group = findGroup(groupName);
    if (!group) {
        emit("@error\tno group " + field(groupName));
        return 2;
    }
    PluginFacts facts;
    {
        std::string error;
        auto plugin = HostedPlugin::load(options.pluginPath, error);
        if (!plugin) {
            emit("@unloadable\t" + field(error));
            return 3;
        }
        facts.inputCount = plugin->inputCount();
        facts.outputCount = plugin->outputCount();
        facts.parameterCount = plugin->parameterCount();
        facts.programCount = plugin->programCount();
        facts.flags = plugin->flags();
    }
    // The parent resumes by index, so every child must build the same list from the same facts and
    // level for firstCheck to name the right check.
    const std::vector<Check> checks = group->build(facts, options.level);
    emit("@count\t" + std::to_string(checks.size()));
    // A negative firstCheck is treated as 0.
    for (int i = std::max(firstCheck, 0); i < static_cast<int>(checks.size()); ++i) {
        const Check& check = checks[static_cast<std::size_t>(i)];
        // Sent before the check runs, so after a crash or a hang the parent knows the index and
        // name of the check that was in progress.
        emit("@begin\t" + std::to_string(i) + "\t" + field(check.name));
        CheckContext ctx(options.pluginPath, facts, options.seed, options.level, groupName + "/" + check.name);
        const auto start = Clock::now();
        check.run(ctx);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::ostringstream line;
        // Fields are index, status word, name, detail and seconds with three decimals, which the
        // parent reads as f[1] to f[5].
        line << "@check\t" << i << "\t" << statusWord(ctx.status()) << "\t" << field(check.name) << "\t"
             << field(ctx.detail()) << "\t" << std::fixed << std::setprecision(3) << seconds;
        emit(line.str());
    }
    emit("@end");
    return 0;
}

int runValidation(const ValidateOptions& options, std::ostream& out) {
    std::vector<std::string> groups;
    for (const std::string& name : validationGroupNames()) {
        // Selection keeps checkGroups order, not the user's order, and names matching no group are
        // ignored.
        if (options.groups.empty() || std::find(options.groups.begin(), options.groups.end(), name) != options.groups.end()) {
            groups.push_back(name);
        }
    }
    const std::string reproduce = "plughost validate " + options.plugin + " --seed " + std::to_string(options.seed) +
                                  " --level " + std::to_string(options.level);
    out << "validate " << options.plugin << " (" << options.pluginPath << "), seed " << options.seed << ", level "
        << options.level << "\n";
    std::vector<CheckResult> results;
    const auto runStart = Clock::now();
    bool unloadable = false;
    for (const std::string& group : groups) {
        const auto groupStart = Clock::now();
        const std::size_t groupFirst = results.size();
        int first = 0;
        // Each pass runs one child, starting at check `first`, and loops only when a child died
        // during a check.
        for (;;) {
            platform::ChildResult child;
            // Without fork, the executable is relaunched with --child and --first, carrying the
            // same seed and level.
            if (platform::canFork()) {
                ChildRequest request{&options, group, first};
                child = platform::runForked(&childBody, &request, options.timeoutSeconds);
            } else {
                child = platform::runProgram({platform::executablePath(), "validate", options.pluginPath, "--seed",
                                              std::to_string(options.seed), "--level", std::to_string(options.level),
                                              "--child", group, "--first", std::to_string(first)},
                                             options.timeoutSeconds);
            }
            // begun stays -1 while no check is in progress, that is, when the last @begin has had
            // its @check.
            int begun = -1;
            std::string begunName;
            int count = 0;
            bool ended = false;
            std::istringstream lines(child.output);
            std::string line;
            while (std::getline(lines, line)) {
                // Windows text-mode output ends its lines with a carriage return.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                const std::vector<std::string> f = splitTabs(line);
                // An unloadable plug-in becomes one failed result, and all later groups are
                // skipped.
                if (f[0] == "@unloadable" && f.size() >= 2) {
                    results.push_back({group, "load the plug-in", CheckStatus::Fail, f[1], 0.0});
                    unloadable = true;
                } else if (f[0] == "@count" && f.size() >= 2) {
                    count = std::atoi(f[1].c_str());
                } else if (f[0] == "@begin" && f.size() >= 3) {
                    begun = std::atoi(f[1].c_str());
                    begunName = f[2];
                } else if (f[0] == "@check" && f.size() >= 6) {
                    // The name comes from the @check line itself, and reading it closes the check
                    // begun earlier.
                    results.push_back({group, f[3], parseStatus(f[2]), f[4], std::atof(f[5].c_str())});
                    begun = -1;
                } else if (f[0] == "@end") {
                    ended = true;
                }
            }
            // A child is done only when it wrote @end and exited with status 0, or when the
            // plug-in could not be loaded.
            if (unloadable || (ended && child.status == platform::ChildResult::Status::Exited && child.exitCode == 0)) {
                break;
            }
            std::string reason;
            switch (child.status) {
                case platform::ChildResult::Status::Crashed: reason = "crashed: " + child.reason; break;
                case platform::ChildResult::Status::TimedOut: reason = "hung: " + child.reason; break;
                // Reached when the process exited with a nonzero status, or with 0 but without
                // @end.
                case platform::ChildResult::Status::Exited:
                    // A sanitizer or the C runtime ends a crashing process with a status.
                    reason = "crashed: the check process ended with status " + std::to_string(child.exitCode);
                    break;
                case platform::ChildResult::Status::NotStarted: reason = "could not run: " + child.reason; break;
            }
            // The failure came outside any check, for example while loading before @count. The
            // whole group gets one failure and is not resumed.
            if (begun < 0) {
                results.push_back({group, "run the group", CheckStatus::Fail, reason, 0.0});
                break;
            }
            results.push_back({group, begunName, CheckStatus::Fail, reason, 0.0});
            // Resume after the failed check. With count 5, a crash in check 2 starts a child at 3,
            // and a crash in check 4 gives first 5 and ends the group.
            first = begun + 1;
            if (first >= count) break;
        }
        int counts[4] = {0, 0, 0, 0};
        for (std::size_t i = groupFirst; i < results.size(); ++i) ++counts[static_cast<int>(results[i].status)];
        const double seconds = std::chrono::duration<double>(Clock::now() - groupStart).count();
        // The group name is left-aligned in 12 columns, followed by the pass count and only the
        // nonzero other counts.
        out << std::left << std::setw(12) << group << std::right << counts[0] << " passed";
        if (counts[1]) out << ", " << counts[1] << " FAILED";
        if (counts[2]) out << ", " << counts[2] << " warnings";
        if (counts[3]) out << ", " << counts[3] << " skipped";
        out << std::fixed << std::setprecision(1) << " (" << seconds << " s)\n";
        for (std::size_t i = groupFirst; i < results.size(); ++i) {
            const CheckResult& r = results[i];
            // Passing checks are listed only with verbose; every other status is always listed.
            if (r.status == CheckStatus::Pass && !options.verbose) continue;
            const char* word = r.status == CheckStatus::Pass   ? "pass"
                               : r.status == CheckStatus::Fail ? "FAIL"
                               : r.status == CheckStatus::Warn ? "warn"
                                                               : "skip";
            out << "  " << word << "  " << r.name;
            if (!r.detail.empty()) out << ": " << r.detail;
            out << "\n";
        }
        // The reproduce hint appears only for groups with a failure, and --group narrows it to
        // that group.
        if (counts[1]) out << "  reproduce: " << reproduce << " --group " << group << "\n";
        out.flush();
        if (unloadable) break;
    }
    // Totals cover every result, including the unloadable and crash records made by the parent.
    int totals[4] = {0, 0, 0, 0};
    for (const CheckResult& r : results) ++totals[static_cast<int>(r.status)];
    const double seconds = std::chrono::duration<double>(Clock::now() - runStart).count();
    out << (totals[1] ? "FAILED: " : "passed: ") << results.size() << " checks, " << totals[1] << " failed, "
        << totals[2] << " warnings, " << totals[3] << " skipped in " << std::fixed << std::setprecision(1) << seconds
        << " s (seed " << options.seed << ")\n";
    // A JUnit write failure makes the exit status 1 even when every check passed.
    if (!options.junitPath.empty() && !writeJunit(options.junitPath, options, results, groups)) {
        std::cerr << "plughost: cannot write " << options.junitPath << "\n";
        return 1;
    }
    return totals[1] ? 1 : 0;
}

}  // namespace plug::host
