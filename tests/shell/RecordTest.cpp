/*
 * Checks the plug-in record that an effect exposes to its host. Each value is read both through a
 * named field and as raw bytes at fixed offsets, so the layout must match what a separately
 * compiled host reads. The tests cover the starting values, that each feature-flag setter changes
 * only its own bit, and that the assigners write their fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "shell/PluginEntry.h"
#include "tests/shell/TestEffect.h"

namespace plug::test {
namespace {

// Reads a 32-bit little-endian field of the record as the host sees it.
uint32_t fieldAt(const PluginRecord& r, std::size_t offset) {
    // memcpy rather than a cast pointer avoids an unaligned or aliased read of the record.
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, 4);
    return v;
}

TEST(PluginRecord, InitialFieldsAsTheHostReadsThem) {
    // The callback log and the answers are static, so values left by earlier tests are cleared
    // here.
    RecordingHost::reset();
    BareEffect effect(&RecordingHost::callback, 5, 7);
    const PluginRecord& r = *effect.record();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(bytes[0], 'P');
    EXPECT_EQ(bytes[1], 'l');
    EXPECT_EQ(bytes[2], 'a');
    EXPECT_EQ(bytes[3], 'Z');
    // The same four bytes read as one word, so the first letter is the word's low byte.
    EXPECT_EQ(r.signature, 0x5A616C50);
    EXPECT_EQ(r.programCount, 5);
    EXPECT_EQ(r.parameterCount, 7);
    // Input and output counts are not constructor arguments; these are the base's starting values.
    EXPECT_EQ(r.inputCount, 1);
    EXPECT_EQ(r.outputCount, 2);
    EXPECT_EQ(r.featureFlags, 0);
    EXPECT_EQ(r.latencySamples, 0);
    // owner holds the address of the EffectCore part, so the test casts through it: a base part
    // need not start at the derived object's address.
    EXPECT_EQ(r.owner, static_cast<void*>(static_cast<EffectCore*>(&effect)));
    EXPECT_EQ(r.hostData, 0);
    EXPECT_EQ(r.pluginId, 0x4E6F4566);
    EXPECT_EQ(r.pluginVersion, 1);
    EXPECT_NE(r.dispatchEntry, nullptr);
    EXPECT_NE(r.accumulateEntry, nullptr);
    EXPECT_NE(r.replaceEntry, nullptr);
    EXPECT_NE(r.applyParameterEntry, nullptr);
    EXPECT_NE(r.readParameterEntry, nullptr);
    for (uint8_t b : r.reserved3) EXPECT_EQ(b, 0);
    // The address of the record lies inside the object.
    const auto* object = reinterpret_cast<const uint8_t*>(static_cast<EffectCore*>(&effect));
    // The record is held inside the object: its bytes lie between the start of the EffectCore part
    // and the end of the whole object.
    EXPECT_GE(bytes, object);
    EXPECT_LE(bytes + sizeof r, object + sizeof effect);
#if INTPTR_MAX == INT32_MAX
    // The size and the offsets below are fixed for each pointer width, as a host built for that
    // width reads them.
    EXPECT_EQ(sizeof(PluginRecord), 144u);
    EXPECT_EQ(fieldAt(r, 60), 0x3F800000u);  // rateRatio 1.0
    EXPECT_EQ(fieldAt(r, 64), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r.owner)));
    EXPECT_EQ(fieldAt(r, 72), 0x4E6F4566u);
#else
    EXPECT_EQ(sizeof(PluginRecord), 184u);
    EXPECT_EQ(fieldAt(r, 80), 0x3F800000u);
#endif
}

TEST(PluginRecord, FlagSettersTouchOnlyTheirBit) {
    BareEffect effect(nullptr);
    struct Case {
        void (*set)(BareEffect&, bool);
        int32_t bit;
    };
    const Case cases[] = {
        {[](BareEffect& e, bool on) { e.enableClipReport(on); }, 0x002},
        {[](BareEffect& e, bool on) { e.enableMeter(on); }, 0x004},
        {[](BareEffect& e, bool on) { e.enableMono(on); }, 0x008},
        {[](BareEffect& e, bool on) { e.enableReplacing(on); }, 0x010},
        {[](BareEffect& e, bool on) { e.enableStateChunks(on); }, 0x020},
        {[](BareEffect& e, bool on) { e.markInstrument(on); }, 0x100},
        {[](BareEffect& e, bool on) { e.markSilentWhenStopped(on); }, 0x200},
        {[](BareEffect& e, bool on) { e.markAsynchronous(on); }, 0x400},
        {[](BareEffect& e, bool on) { e.markExternalBuffer(on); }, 0x800},
    };
    int32_t expected = 0;
    // Bits are set one at a time and kept, so a setter that touched any other bit breaks the
    // running mask.
    for (const Case& c : cases) {
        c.set(effect, true);
        expected |= c.bit;
        EXPECT_EQ(effect.record()->featureFlags, expected);
    }
    // Clearing in the same order must remove only each case's bit, ending at zero.
    for (const Case& c : cases) {
        c.set(effect, false);
        expected &= ~c.bit;
        EXPECT_EQ(effect.record()->featureFlags, expected);
    }
}

TEST(PluginRecord, AssignersWriteTheirFields) {
    BareEffect effect(nullptr);
    effect.assignPluginId(fourCharCode("OVDR"));
    effect.assignInputCount(2);
    effect.assignOutputCount(1);
    effect.assignLatency(128);
    effect.assignRealtimeCost(3);
    effect.assignOfflineCost(4);
    const PluginRecord& r = *effect.record();
    // fourCharCode puts the first character in the top byte: 'O' 0x4F, 'V' 0x56, 'D' 0x44, 'R'
    // 0x52.
    EXPECT_EQ(r.pluginId, 0x4F564452);
    EXPECT_EQ(r.inputCount, 2);
    EXPECT_EQ(r.outputCount, 1);
    EXPECT_EQ(r.latencySamples, 128);
    EXPECT_EQ(r.realtimeCost, 3);
    EXPECT_EQ(r.offlineCost, 4);
}

}  // namespace
}  // namespace plug::test
