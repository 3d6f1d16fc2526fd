#include "host/CommandLine.h"

#include <cmath>
#include <cstdlib>

namespace plug::host {

CommandLine::CommandLine(int argc, char** argv, int first, const std::set<std::string>& flags) {
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
            std::string name = word.substr(2);
            std::string value;
            const auto eq = name.find('=');
            if (flags.count(name)) {
                options_.emplace(name, "");
                continue;
            }
            if (eq != std::string::npos && !flags.count(name.substr(0, eq))) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            } else if (i + 1 < argc) {
                value = argv[++i];
            } else {
                error_ = "option --" + name + " needs a value";
                return;
            }
            options_.emplace(name, value);
        } else {
            positional_.push_back(word);
        }
    }
}

std::string CommandLine::value(const std::string& option, const std::string& fallback) const {
    auto it = options_.find(option);
    return it == options_.end() ? fallback : it->second;
}

std::vector<std::string> CommandLine::values(const std::string& option) const {
    std::vector<std::string> out;
    auto range = options_.equal_range(option);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    return out;
}

bool CommandLine::intValue(const std::string& option, long fallback, long low, long high, long& out) {
    if (!has(option)) {
        out = fallback;
        return true;
    }
    const std::string text = value(option);
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high) {
        error_ = "--" + option + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    out = v;
    return true;
}

bool CommandLine::doubleValue(const std::string& option, double fallback, double low, double high, double& out) {
    if (!has(option)) {
        out = fallback;
        return true;
    }
    const std::string text = value(option);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < low || v > high) {
        error_ = "--" + option + " wants a number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    out = v;
    return true;
}

std::vector<std::string> CommandLine::unknown(const std::set<std::string>& known) const {
    std::vector<std::string> out;
    for (const auto& kv : options_) {
        if (!known.count(kv.first)) out.push_back("--" + kv.first);
    }
    return out;
}

}  // namespace plug::host
