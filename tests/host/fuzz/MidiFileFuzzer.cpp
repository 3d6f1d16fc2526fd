// libFuzzer target for the host's Standard MIDI File reader. A file it
// accepts must keep the invariants render relies on: messages in time order,
// at finite non-negative times within the file's length, of two or three bytes
// with a channel status.
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/MidiFile.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using plug::host::MidiFile;
    MidiFile file;
    std::string error;
    if (!MidiFile::parse(data, size, file, error)) {
        check(!error.empty());
        return 0;
    }
    check(file.format == 0 || file.format == 1);
    check(file.messages.size() <= MidiFile::kMaxMessages);
    check(std::isfinite(file.lengthSeconds) && file.lengthSeconds >= 0.0);
    double previous = 0.0;
    for (const plug::host::MidiMessage& m : file.messages) {
        check(std::isfinite(m.seconds) && m.seconds >= previous && m.seconds <= file.lengthSeconds);
        check((m.size == 2 || m.size == 3) && m.bytes[0] >= 0x80 && m.bytes[0] < 0xF0);
        previous = m.seconds;
    }
    return 0;
}
