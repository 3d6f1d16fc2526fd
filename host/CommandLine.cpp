/*
 * Parses a subcommand's words once, in the constructor, into positional words and a multimap of
 * options. The first problem, a help request or an error, stops parsing and is kept. Callers ask
 * finished() first: it prints help, or the error with the usage, and gives the exit status.
 * Afterwards they read values. intValue and doubleValue fall back when an option is absent, parse
 * and range-check it otherwise, and set the error on failure so it can go to fail().
 */
#include "host/CommandLine.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

namespace plug::host {

namespace {

// A number as people write it: 8000, 0.01, 1e+06.
std::string numberText(double v) {
    // Default stream formatting keeps six significant digits: 768000 prints as 768000, 0.01 as
    // 0.01, and 1e6 as 1e+06.
    std::ostringstream text;
    text << v;
    return text.str();
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv, int first, const std::set<std::string>& flags,
                         const std::set<std::string>& valued, std::string usage)
    : usage_(std::move(usage)) {
    bool optionsEnded = false;
    // `first` skips the tool and command words, so argv[0] and the command name are never parsed
    // as options.
    for (int i = first; i < argc; ++i) {
        const std::string word = argv[i];
        if (optionsEnded) {
            positional_.push_back(word);
            continue;
        }
        // Checked after the optionsEnded test, so in "-- --help" the --help is positional.
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // Help stops parsing at once, so words after it are never checked for errors.
        if (word == "-h" || word == "--help") {
            help_ = true;
            return;
        }
        // Needs more than two characters, so "-", "-x" and single-dash words fall through to
        // positional.
        if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
            std::string name = word.substr(2);
            const auto eq = name.find('=');
            // "--rate=48000" gives the bare name "rate" and the value "48000"; "--rate=" keeps an
            // empty value, which intValue and doubleValue reject.
            const std::string bare = eq == std::string::npos ? name : name.substr(0, eq);
            if (flags.count(bare)) {
                if (eq != std::string::npos) {
                    error_ = "option --" + bare + " takes no value";
                    return;
                }
                options_.emplace(bare, "");
            } else if (valued.count(bare)) {
                if (eq != std::string::npos) {
                    options_.emplace(bare, name.substr(eq + 1));
                } else if (i + 1 < argc) {
                    // The next word is taken whatever it looks like: "--program --json" gives
                    // program the value "--json".
                    options_.emplace(bare, argv[++i]);
                } else {
                    error_ = "option --" + bare + " needs a value";
                    return;
                }
            } else {
                error_ = "unknown option --" + bare;
                return;
            }
        } else {
            positional_.push_back(word);
        }
    }
}

std::optional<int> CommandLine::finished() const {
    if (help_) {
        std::cout << usage_ << "\n";
        return 0;
    }
    if (!error_.empty()) {
        std::cerr << "plughost: " << error_ << "\n" << usage_ << "\n";
        return 2;
    }
    return std::nullopt;
}

// The last of a repeated option wins.
std::string CommandLine::value(const std::string& option, const std::string& fallback) const {
    const auto range = options_.equal_range(option);
    // A multimap keeps equal keys in insertion order, so the entry before range.second is the last
    // given: "--rate 1 --rate 2" yields "2".
    return range.first == range.second ? fallback : std::prev(range.second)->second;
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
    // Out-of-range text saturates to LONG_MAX or LONG_MIN, which the low/high test then refuses;
    // trailing characters, as in "12abc", leave *end non-zero.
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
    // strtod also parses "inf" and "nan", which isfinite refuses; exponents such as "1e3" pass.
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < low || v > high) {
        error_ = "--" + option + " wants a number from " + numberText(low) + " to " + numberText(high);
        return false;
    }
    out = v;
    return true;
}

}  // namespace plug::host
