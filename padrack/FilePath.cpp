/*
 * Builds, splits and joins path text; the constructor keeps only texts of at most kMaxLength
 * characters, and the static helpers work on plain strings, so they need no FilePath object.
 */
#include "padrack/FilePath.h"

namespace plug {

FilePath::FilePath(const std::string& text) {
    if (text.size() <= kMaxLength) text_ = text;
}

std::string FilePath::fileName() const {
    // Both separators are searched on every platform, so "a\b/c.wav" gives "c.wav" and "kit.txt"
    // gives an empty name.
    const auto cut = text_.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : text_.substr(cut + 1);
}

FilePath FilePath::join(const std::string& folder, const std::string& name) {
    // An empty folder adds no separator, so the name stands alone.
    if (folder.empty()) return FilePath(name);
    const char last = folder.back();
    if (last == '\\' || last == '/') return FilePath(folder + name);
    return FilePath(folder + kSeparator + name);
}

std::string FilePath::nativeSeparators(const std::string& text) {
    std::string out = text;
    if (kSeparator != '\\') {
        for (char& c : out) {
            if (c == '\\') c = kSeparator;
        }
    }
    return out;
}

bool FilePath::isAbsoluteFolder(const std::string& text) {
#if defined(_WIN32)
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (text.size() >= 3 && isLetter(text[0]) && text[1] == ':' && text[2] == '\\') return true;
    return text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
#else
    return !text.empty() && text[0] == '\\';
#endif
}

}  // namespace plug
