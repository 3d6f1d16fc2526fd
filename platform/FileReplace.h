// Files written whole or not at all, and file identity.
#pragma once

#include <functional>
#include <string>

namespace plug::platform {

// Writes `target` through a temporary file beside it: `write` gets the
// temporary path, and only when it succeeds is the file renamed over the
// target. A failed or interrupted write leaves the target as it was and no
// partial file. `write` answers false with `error` set; a failed rename sets
// `error` too.
bool writeReplacing(const std::string& target,
                    const std::function<bool(const std::string& path, std::string& error)>& write,
                    std::string& error);

// Whether both paths lead to one existing file, whatever spelling, symbolic
// link or hard link leads there.
bool sameFile(const std::string& a, const std::string& b);

// The operating system's text for the error of the last failed call.
std::string lastErrorText();

}  // namespace plug::platform
