// A file path held as UTF-8 text, with the platform's separator rules.
#pragma once

#include <cstddef>
#include <string>

namespace plug {

class FilePath {
public:
    // Longest path text kept, without the terminator; longer texts give an empty path.
    static constexpr std::size_t kMaxLength = 1023;

#if defined(_WIN32)
    static constexpr char kSeparator = '\\';
#else
    static constexpr char kSeparator = '/';
#endif

    FilePath() = default;
    explicit FilePath(const std::string& text);

    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }

    // Everything after the last separator ('\' or '/'); empty when there is none.
    std::string fileName() const;

    // `folder` followed by one separator and `name` (no separator is doubled).
    static FilePath join(const std::string& folder, const std::string& name);

    // Turns a folder written with '\' separators (as kit files write them) into
    // a path of this platform: on Windows it is kept, elsewhere every '\'
    // becomes '/'.
    static std::string nativeSeparators(const std::string& text);

    // Whether a folder written with '\' separators names an absolute place.
    // Windows: a drive letter, ':' and '\', or two leading backslashes.
    // Elsewhere: a leading '\' (the root, so "\home\me\drums" is /home/me/drums).
    static bool isAbsoluteFolder(const std::string& text);

private:
    std::string text_;
};

}  // namespace plug
