// Command-line arguments of the host tool: positional words and --options.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace plug::host {

class CommandLine {
public:
    // `flags` are options without a value; every other --option takes one
    // (as the next word or after '=').
    CommandLine(int argc, char** argv, int first, const std::set<std::string>& flags);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::vector<std::string>& positional() const { return positional_; }
    bool has(const std::string& option) const { return options_.count(option) != 0; }
    std::string value(const std::string& option, const std::string& fallback = {}) const;
    std::vector<std::string> values(const std::string& option) const;
    // Answers false (and sets the error) when the value is not a number in range.
    bool intValue(const std::string& option, long fallback, long low, long high, long& out);
    bool doubleValue(const std::string& option, double fallback, double low, double high, double& out);
    // Options not in `known`, to report as errors.
    std::vector<std::string> unknown(const std::set<std::string>& known) const;

private:
    std::vector<std::string> positional_;
    std::multimap<std::string, std::string> options_;
    std::string error_;
};

}  // namespace plug::host
