// What the distortion's effect tells its editor beyond the parameter changes
// every editor hears. The effect's library knows only this interface; the
// editor behind it is built on the GUI toolkit and given by the entry file.
#pragma once

namespace plug {

class SplitcrushEditorLink {
public:
    virtual ~SplitcrushEditorLink() = default;
    // Any thread, also the audio thread during a rebuild: the processing rate changed.
    virtual void sampleRateChanged(float rate) = 0;
};

}  // namespace plug
