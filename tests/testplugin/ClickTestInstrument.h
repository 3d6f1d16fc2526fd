// A minimal instrument for host tests: every note-on writes one click at its
// delta frame, velocity / 127 on the left output and key / 127 on the right,
// so a test can read back where and what each note was. Notes whose delta
// lies beyond the block sound that many frames later, in a following block.
#pragma once

#include "shell/EffectBase.h"

namespace plug {

class ClickTestInstrument : public EffectBase {
public:
    static constexpr int32_t kMaxPendingClicks = 4096;

    explicit ClickTestInstrument(HostCallback callback);

    int32_t receiveEvents(EventBlock* events) override;                        // audio thread
    void processAdd(float** inputs, float** outputs, int32_t frames) override;      // audio thread
    void processReplace(float** inputs, float** outputs, int32_t frames) override;  // audio thread
    void onSuspend() override { pendingCount_ = 0; }
    void copyCurrentProgramName(char* text) override;
    bool programNameAt(int32_t category, int32_t index, char* text) override;
    int32_t category() override { return kCategoryInstrument; }
    bool copyEffectName(char* text) override;
    int32_t supports(const char* capabilityWord) override;

private:
    struct Click {
        int64_t framesAhead;
        float left, right;
    };

    Click pending_[kMaxPendingClicks];
    int32_t pendingCount_ = 0;
};

}  // namespace plug
