// Drives the host tool's commands in-process, the way its main calls them.
#pragma once

#include <string>
#include <vector>

namespace plug::test {

// Calls `command` with the arguments "plughost command WORDS..." and answers
// its exit status.
inline int runCommand(int (*command)(int, char**), std::vector<std::string> words) {
    words.insert(words.begin(), {"plughost", "command"});
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(&w[0]);
    return command(static_cast<int>(argv.size()), argv.data());
}

}  // namespace plug::test
