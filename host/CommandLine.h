// Command-line arguments of the host tool: positional words and --options.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace plug::host {

class CommandLine {
public:
    // `flags` are options without a value, `valued` options take one (as the
    // next word or after '='); any other --option is an error, and -h or
    // --help asks for `usage`. "--" ends the options: every word after it is
    // positional (a file named "--odd.wav"). "-" alone is positional.
    CommandLine(int argc, char** argv, int first, const std::set<std::string>& flags,
                const std::set<std::string>& valued, std::string usage);

    // The exit status when the command line settles the matter by itself:
    // help printed to standard output (0), or an error and the usage printed
    // to standard error (2). Empty when the command goes on.
    std::optional<int> finished() const;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::vector<std::string>& positional() const { return positional_; }
    bool has(const std::string& option) const { return options_.count(option) != 0; }
    // The value of the last time the option was given.
    std::string value(const std::string& option, const std::string& fallback = {}) const;
    // Every value of a repeatable option, in order.
    std::vector<std::string> values(const std::string& option) const;
    // Answers false (and sets the error) when the value is not a number in range.
    bool intValue(const std::string& option, long fallback, long low, long high, long& out);
    bool doubleValue(const std::string& option, double fallback, double low, double high, double& out);
    const std::string& usage() const { return usage_; }

private:
    std::vector<std::string> positional_;
    std::multimap<std::string, std::string> options_;
    std::string error_;
    std::string usage_;
    bool help_ = false;
};

}  // namespace plug::host
