/*
 * Runs the caller's writer against an OutputFile and puts the result in place only when the writer
 * reports success.
 */
#include "platform/FileReplace.h"

#include "platform/OutputFile.h"

namespace plug::platform {

bool writeReplacing(const std::string& target, const std::function<bool(std::FILE* file, std::string& error)>& write,
                    std::string& error, bool force) {
    OutputFile output;
    if (!output.open(target, force, error)) return false;
    if (!write(output.stream(), error)) {
        // A writer that fails without giving a reason gets the system's text for the last failed
        // call.
        if (error.empty()) error = "cannot write " + target + ": " + lastErrorText();
        output.abandon();
        return false;
    }
    return output.commit(error);
}

}  // namespace plug::platform
