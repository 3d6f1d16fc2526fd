// Files written whole or not at all (see OutputFile), and file identity.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace plug::platform {

// Writes `target` as an OutputFile does: `write` gets the open stream, and
// only when it succeeds is the output put in place. A failed or interrupted
// write leaves a replaced file as it was and no partial file. `write` answers
// false with `error` set; a failure to put the file in place sets `error` too.
// `force` replaces a read-only file of the user's own.
bool writeReplacing(const std::string& target, const std::function<bool(std::FILE* file, std::string& error)>& write,
                    std::string& error, bool force = false);

// Whether both paths lead to one existing file, whatever spelling, symbolic
// link or hard link leads there.
bool sameFile(const std::string& a, const std::string& b);

// The operating system's text for the error of the last failed call.
std::string lastErrorText();

}  // namespace plug::platform
