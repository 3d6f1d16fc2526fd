// Processing allocates nothing: every allocation made while the instrument
// takes events and renders is counted through a replaced operator new.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "padrack/Padrack.h"
#include "tests/padrack/KitFiles.h"
#include "tests/support/AllocationCounter.h"

namespace plug {
namespace {

TEST(Allocation, ProcessingAllocatesNothing) {
    test::KitFolder kit;
    kit.dc("dc.wav", 12000, 3000);
    std::vector<int> stereo(2 * 3000, 9000);
    kit.wave("stereo.wav", stereo, 2, 22050);
    kit.kit("Compressor.txt", std::string(test::kitHeading()) +
                                  test::kitRecord(1, 0, 0, 36, "Kick", "dc.wav", 1, 127, 20, 41) +
                                  test::kitRecord(3, 0, 0, 42, "Hat", "stereo.wav", 1, 127, 0, 0, "1", "1", 3, 1) +
                                  test::kitRecord(4, 0, 0, 46, "Open", "dc.wav", 1, 127, 0, 0, "1", "1", 3, 1));
    Padrack padrack(nullptr);
    padrack.setKitFolder(kit.folder());
    padrack.onResume();
    ASSERT_EQ(padrack.bank().sampleCount(), 3);
    padrack.applyParameter(padTuneParameter(2), 0.9f);  // the hats play through the pitched path

    MidiEventRecord records[40];
    struct {
        int32_t count;
        AbiWord reserved;
        MidiEventRecord* pointers[40];
    } block{};
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};

    testing_support::startCountingAllocations();
    for (int b = 0; b < 100; ++b) {
        block.count = 0;
        // Enough notes to steal at 16 and cut at 32 voices, and hi-hats cutting each other.
        for (int i = 0; i < (b % 10 == 0 ? 40 : 2); ++i) {
            MidiEventRecord& r = records[block.count];
            std::memset(&r, 0, sizeof r);
            r.type = kEventTypeMidi;
            r.deltaFrames = (i * 7) % 256;
            r.midiData[0] = static_cast<uint8_t>(i % 5 == 4 ? 0x80 : 0x90);
            r.midiData[1] = static_cast<uint8_t>(i % 3 == 0 ? (i % 2 ? 42 : 46) : 20 + i % 22);
            r.midiData[2] = 100;
            block.pointers[block.count++] = &r;
        }
        padrack.receiveEvents(reinterpret_cast<EventBlock*>(&block));
        padrack.processReplace(nullptr, outputs, 256);
        padrack.processAdd(nullptr, outputs, 256);
    }
    EXPECT_EQ(testing_support::stopCountingAllocations(), 0);
    EXPECT_GT(padrack.activeVoiceCount(), 0);
}

}  // namespace
}  // namespace plug
