// What the compressor's effect tells its editor beyond the parameter changes
// every editor hears. The effect's library knows only this interface; the
// editor behind it is built on the GUI toolkit and given by the entry file.
#pragma once

#include <cstdint>

namespace plug {

class TierpressEditorLink {
public:
    virtual ~TierpressEditorLink() = default;
    // Any thread: a data entry (the curve block) was loaded with a program.
    virtual void dataChanged(int32_t index, const void* data, int32_t size) = 0;
    // Any thread, also the audio thread during a rebuild: the processing rate changed.
    virtual void sampleRateChanged(float rate) = 0;
    // The thread that loads a program, before its values arrive.
    virtual void programLoading() = 0;
};

}  // namespace plug
