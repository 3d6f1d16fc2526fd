/*
 * Checks the effect's built-in hex bank against a table of factory presets. decodedBank turns the
 * hex string into E::kBankBytes bytes. slotOf finds a preset slot inside a program image and
 * reverses each 4-byte group before ShapePreset::fromBytes reads it. expectPreset compares one
 * such preset with a table row. The tests walk the table in order, then check each program's
 * header, its unused slots, the parameters normalised from its first preset, and that a freshly
 * initialised effect saves exactly the decoded bank.
 */
#include "splitcrush/SplitcrushFactoryBank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/ByteOrder.h"
#include "splitcrush/SplitcrushEffect.h"

namespace plug {
namespace {

using P = SplitcrushParameters;
using E = SplitcrushEffect;

// One tabulated factory preset and the program it belongs to. Rows of a program must be contiguous
// and in slot order, because the main test numbers slots by position within each run of equal
// program values.
struct Row {
    int program;
    const char* name;
    int32_t curve;
    float drivesDb[4];
    float edgesHz[5];
    float bandGainsDb[4];
    float inputDb;
    float outputDb;
};

// The factory presets, values to three decimals.
const Row kRows[] = {
    // Program 0
    {0, "Default", 0, {0.0f, 0.0f, 0.0f, 0.0f}, {25.0f, 136.241f, 742.462f, 4046.145f, 22049.998f}, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
    {0, "DrumSmasher", 0, {17.667f, 12.0f, 0.0f, 20.0f}, {25.0f, 95.93f, 4046.145f, 6459.174f, 13028.093f}, {12.0f, 12.0f, -12.0f, 4.5f}, 4.0f, -18.0f},
    {0, "AnalogDrums", 1, {20.0f, 13.0f, 13.0f, 20.0f}, {187.629f, 1849.065f, 2937.978f, 4929.503f, 8975.225f}, {12.0f, 12.0f, 12.0f, 12.0f}, -2.0f, -18.0f},
    {0, "DrumsOfDoom", 1, {20.0f, 10.667f, 0.333f, 5.333f}, {25.0f, 233.31f, 4073.792f, 5648.709f, 13877.544f}, {12.0f, 12.0f, 0.0f, 7.0f}, 20.0f, -17.0f},
    {0, "DrumSqueeze", 2, {20.0f, 10.667f, 0.333f, 20.0f}, {25.0f, 233.31f, 2118.841f, 5648.709f, 13877.544f}, {-12.0f, 12.0f, 12.0f, -12.0f}, 16.0f, -12.0f},
    {0, "Tightener", 2, {20.0f, 7.667f, 14.0f, 6.333f}, {59.816f, 94.966f, 752.643f, 4929.503f, 13877.544f}, {6.0f, 8.5f, 12.0f, 12.0f}, 1.0f, -11.5f},
    {0, "GrungeKord", 3, {0.0f, 0.0f, 0.0f, -0.333f}, {55.079f, 500.208f, 1043.613f, 2006.503f, 22050.006f}, {12.0f, 12.0f, 12.0f, 12.0f}, 20.0f, -16.0f},
    {0, "Resofuzz", 2, {10.333f, 0.0f, -0.333f, 18.0f}, {59.816f, 306.356f, 752.643f, 3754.147f, 6835.234f}, {8.5f, -12.0f, 8.5f, 12.0f}, 6.5f, -11.5f},
    {0, "BigNoiseKord", 3, {1.333f, 16.667f, 18.333f, -10.333f}, {25.0f, 227.041f, 1043.613f, 3964.33f, 8048.756f}, {-0.5f, 12.0f, 3.0f, -12.0f}, 20.0f, -12.0f},
    {0, "Acoustifuzz", 3, {1.333f, -8.667f, 0.333f, 20.0f}, {25.0f, 100.283f, 1043.613f, 4929.503f, 13877.544f}, {-0.5f, 12.0f, -12.0f, 4.5f}, -13.5f, -1.5f},
    {0, "KordBright", 4, {-6.0f, 0.0f, 0.0f, 11.667f}, {97.589f, 693.588f, 2006.503f, 4668.151f, 12445.02f}, {-2.5f, -7.5f, 12.0f, 6.0f}, 8.0f, -7.5f},
    {0, "ChordRez", 1, {6.667f, 0.0f, 5.333f, 0.0f}, {233.31f, 402.27f, 862.452f, 1447.07f, 22050.006f}, {12.0f, -12.0f, 12.0f, -12.0f}, 17.5f, -13.0f},
    {0, "PowerChord", 1, {20.0f, 14.0f, 5.0f, 0.333f}, {59.816f, 290.113f, 1043.613f, 2118.841f, 22050.006f}, {12.0f, 12.0f, -4.5f, -12.0f}, 15.0f, -13.5f},
    {0, "KordKrunch+Hi", 4, {15.667f, -5.333f, -12.333f, 8.333f}, {59.816f, 200.612f, 773.425f, 4301.87f, 8975.225f}, {1.5f, 12.0f, -4.5f, 5.5f}, 15.0f, -9.5f},
    {0, "Basic Lead", 2, {9.333f, 20.0f, 4.0f, -13.333f}, {78.481f, 163.74f, 460.96f, 1570.28f, 6651.573f}, {12.0f, 12.0f, -8.5f, -12.0f}, 20.0f, -7.0f},
    {0, "Cutting Lead", 0, {-14.0f, 16.667f, -8.0f, 16.333f}, {59.816f, 215.004f, 712.739f, 1613.639f, 4073.792f}, {12.0f, 12.0f, 12.0f, -12.0f}, 20.0f, -15.0f},
    {0, "60s Lead", 1, {18.333f, 9.667f, -5.0f, -20.0f}, {92.415f, 215.004f, 621.992f, 1613.639f, 6129.666f}, {2.0f, 12.0f, 7.5f, -12.0f}, 20.0f, -11.5f},
    // Program 1
    {1, "Clean Licks", 4, {-4.667f, 0.0f, 7.333f, 13.667f}, {101.706f, 368.104f, 742.462f, 2687.185f, 9725.699f}, {-6.0f, -4.0f, -3.0f, -1.5f}, 6.0f, 6.0f},
    {1, "Light Fuzz", 4, {0.0f, 11.667f, 7.0f, 0.0f}, {61.875f, 230.587f, 1837.595f, 4682.969f, 17969.523f}, {-5.0f, -3.0f, -1.5f, 0.0f}, 6.4f, 3.0f},
    {1, "Narrow Minded", 2, {-7.333f, -15.0f, 5.333f, -4.333f}, {55.047f, 167.178f, 742.462f, 1541.963f, 6848.084f}, {6.0f, 6.0f, 6.0f, 6.0f}, 6.0f, 6.0f},
    {1, "Crystal Lead", 3, {-5.667f, 5.0f, 16.667f, -9.667f}, {71.614f, 136.241f, 1151.102f, 4046.145f, 22049.994f}, {0.0f, 12.0f, 12.0f, 0.0f}, -3.0f, -3.0f},
    {1, "Ripping Aluminium", 3, {9.333f, 15.333f, 19.333f, -4.0f}, {78.178f, 282.948f, 1892.108f, 4289.762f, 13028.093f}, {3.0f, 12.0f, 6.0f, -3.0f}, 3.0f, -6.0f},
    {1, "Heat The Seat", 3, {0.0f, 10.333f, 20.0f, 7.667f}, {78.178f, 259.19f, 859.319f, 5420.023f, 22049.994f}, {6.0f, 6.0f, 12.0f, 12.0f}, 3.0f, 3.0f},
    {1, "Disaster Area", 3, {20.0f, 9.0f, 16.667f, 8.0f}, {50.425f, 132.316f, 308.883f, 11256.431f, 22049.994f}, {-3.0f, 5.0f, 5.0f, -3.0f}, 0.0f, 9.0f},
    {1, "High Speed Fuzz", 4, {19.667f, 11.333f, 13.0f, 0.0f}, {63.711f, 136.241f, 1151.102f, 4821.89f, 22049.994f}, {-6.0f, 3.0f, 6.0f, 9.0f}, 6.0f, 12.0f},
    // Program 2
    {2, "Sulking Rhythm", 3, {6.333f, 1.667f, -3.667f, -9.333f}, {25.0f, 136.241f, 1454.393f, 4964.932f, 22049.994f}, {3.0f, 3.0f, 6.0f, 3.0f}, -6.0f, 3.0f},
    {2, "Bright Notes", 1, {8.0f, 5.0f, 11.667f, 15.333f}, {25.0f, 136.241f, 742.462f, 4046.145f, 22049.994f}, {-3.0f, 0.0f, 3.0f, 3.0f}, -6.0f, 3.0f},
    {2, "Fuzz Bass", 0, {3.333f, -17.0f, 10.667f, -20.0f}, {25.0f, 136.241f, 742.462f, 4046.145f, 22049.994f}, {0.5f, 3.0f, 3.0f, 0.3f}, 3.0f, 6.0f},
    {2, "Extra Top", 2, {3.333f, -20.0f, -5.333f, -0.333f}, {25.0f, 157.684f, 742.462f, 5420.023f, 22049.994f}, {-6.0f, 0.0f, 0.0f, 3.0f}, 3.0f, 9.0f},
    {2, "Fuzz Bass Deluxe", 1, {-4.0f, 14.667f, 20.0f, -20.0f}, {25.0f, 136.241f, 742.462f, 4046.145f, 22049.994f}, {0.0f, -3.0f, -5.0f, -12.0f}, 0.0f, 2.5f},
    {2, "Dangerous", 2, {0.0f, 10.0f, -6.333f, 12.333f}, {25.0f, 136.241f, 1948.236f, 10311.287f, 22049.994f}, {-3.0f, 3.0f, -6.0f, 2.5f}, 0.0f, 6.0f},
    {2, "Very Dangerous", 1, {-7.0f, -20.0f, 20.0f, -16.333f}, {25.0f, 117.714f, 217.492f, 4289.762f, 22049.994f}, {3.0f, 0.0f, 6.0f, 0.0f}, 0.0f, 9.0f},
    {2, "Really Dangerous", 3, {8.667f, 4.667f, 19.333f, 11.0f}, {25.0f, 136.241f, 522.784f, 4046.145f, 22049.994f}, {3.0f, 3.0f, 6.0f, 3.0f}, -6.0f, 12.0f},
    // Program 3
    {3, "Garage Drums", 3, {-9.333f, -15.333f, 0.0f, 5.333f}, {55.047f, 144.444f, 938.085f, 4046.145f, 12652.746f}, {0.0f, -12.0f, 2.5f, 0.0f}, 0.0f, -3.0f},
    {3, "Bathroom Blues", 0, {-10.667f, 5.333f, -9.667f, 0.0f}, {58.361f, 187.916f, 368.104f, 4046.145f, 22049.994f}, {-3.0f, 0.0f, 8.5f, 10.5f}, 0.0f, 3.0f},
    {3, "Underground Noise", 0, {11.667f, 0.0f, -11.667f, -20.0f}, {67.547f, 136.241f, 742.462f, 4046.145f, 22049.994f}, {0.0f, -3.0f, -5.0f, 0.0f}, 0.0f, 5.0f},
    {3, "Storm Groove", 0, {0.0f, 7.333f, 3.333f, -7.667f}, {140.282f, 390.268f, 2321.762f, 5263.869f, 22049.994f}, {2.5f, 0.0f, 2.5f, 0.0f}, 5.0f, 6.0f},
    {3, "Tight Drums", 0, {0.0f, 8.333f, 16.667f, 0.0f}, {144.444f, 205.14f, 465.092f, 1541.963f, 6650.787f}, {3.0f, 4.0f, 4.0f, 3.0f}, 0.0f, 6.0f},
    {3, "Quaker", 0, {10.0f, 17.333f, -13.0f, -6.667f}, {73.738f, 337.196f, 1054.45f, 8161.029f, 22049.994f}, {9.0f, 6.0f, 3.0f, 0.0f}, 0.0f, 6.0f},
    {3, "Gothic Whisper", 1, {-20.0f, -9.667f, -20.0f, 0.0f}, {93.166f, 282.948f, 787.166f, 3202.385f, 22049.994f}, {-2.5f, -5.0f, -5.0f, -2.5f}, 0.0f, 9.0f},
    {3, "Fuzz Drums", 3, {0.0f, -6.0f, 5.667f, -10.0f}, {69.55f, 230.587f, 1587.704f, 9445.497f, 22049.994f}, {0.0f, -12.0f, 2.5f, 0.0f}, 0.0f, 12.0f},
};

// Expected program name at kNameOffset of each program image, indexed by program.
const char* const kProgramNames[4] = {"Default", "Guitar", "Bass", "Drums"};
// Slots in use per program. Each must equal the number of kRows rows with that program: 17 rows
// for program 0 and 8 for each of the others. So "60s Lead", the seventeenth row, sits in slot 16
// of program 0.
const int kPresetCounts[4] = {17, 8, 8, 8};

// The hex text must hold exactly two characters per byte, and decodeHex must report every byte
// filled. EXPECT is used rather than ASSERT because gtest's ASSERT macros need a void function,
// and this one returns the bank.
std::vector<uint8_t> decodedBank() {
    std::vector<uint8_t> bank(E::kBankBytes);
    EXPECT_EQ(std::strlen(kSplitcrushFactoryBank), 2u * E::kBankBytes);
    EXPECT_EQ(decodeHex(kSplitcrushFactoryBank, bank.data(), bank.size()), bank.size());
    return bank;
}

// Slot `slot` of program `program` with its 4-byte groups turned back.
ShapePreset slotOf(const std::vector<uint8_t>& bank, int program, int slot) {
    // Program images lie back to back, each kProgramBytes long. The preset list starts kListOffset
    // into an image, one kByteSize record per slot, so slot 2 of program 1 starts at kProgramBytes
    // + kListOffset + 2 * kByteSize.
    const uint8_t* p = bank.data() + program * E::kProgramBytes + E::kListOffset + slot * ShapePreset::kByteSize;
    uint8_t bytes[ShapePreset::kByteSize];
    for (int i = 0; i < ShapePreset::kByteSize; i += 4) {
        // Each group of four is written in reverse: stored bytes 01 02 03 04 become 04 03 02 01.
        // The loop steps by four, so it relies on kByteSize being a multiple of four.
        for (int j = 0; j < 4; ++j) bytes[i + j] = p[i + 3 - j];
    }
    return ShapePreset::fromBytes(bytes);
}

void expectPreset(const ShapePreset& p, const Row& r, const std::string& where) {
    // Every failure below is reported with the preset's name or slot label.
    SCOPED_TRACE(where);
    // Three decimals in the table; the floats nearest to them, or exact thirds.
    constexpr float kTol = 0.0005f;
    EXPECT_STREQ(p.name, r.name);
    EXPECT_EQ(p.curve, r.curve);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(p.driveDb[k], r.drivesDb[k], kTol);
        EXPECT_NEAR(p.bandGainDb[k], r.bandGainsDb[k], kTol);
    }
    for (int e = 0; e < 5; ++e) EXPECT_NEAR(p.edgeHz[e], r.edgesHz[e], kTol);
    EXPECT_NEAR(p.inputGainDb, r.inputDb, kTol);
    EXPECT_NEAR(p.outputGainDb, r.outputDb, kTol);
    // Nothing is left over after the terminator.
    for (std::size_t i = std::strlen(p.name); i < sizeof p.name; ++i) EXPECT_EQ(p.name[i], '\0') << i;
}

// Walks every table row against its slot, then checks each program's header floats and that unused
// slots are either zero or the renamed lead copy.
TEST(SplitcrushFactoryBank, HoldsTheTabulatedPresets) {
    const std::vector<uint8_t> bank = decodedBank();
    int slot = 0;
    int program = -1;
    for (const Row& r : kRows) {
        // The comma operator makes both assignments happen only when the program changes, so the
        // slot counter restarts at 0 for each new program.
        if (r.program != program) program = r.program, slot = 0;
        expectPreset(slotOf(bank, program, slot), r, std::string(r.name));
        ++slot;
    }
    const Row* lead = nullptr;
    for (const Row& r : kRows) {
        // The row is located by name rather than by index, so reordering the table does not break
        // the copy check.
        if (std::strcmp(r.name, "60s Lead") == 0) lead = &r;
    }
    ASSERT_NE(lead, nullptr);
    for (int p = 0; p < 4; ++p) {
        const uint8_t* image = bank.data() + p * E::kProgramBytes;
        // The program name is read as a C string straight from the image, so it must be
        // NUL-terminated inside the image.
        EXPECT_STREQ(reinterpret_cast<const char*>(image + E::kNameOffset), kProgramNames[p]);
        // The count is stored as a big-endian float, for example 17.0 for program 0.
        EXPECT_EQ(readBigEndianFloat(image + E::kPresetCountOffset), static_cast<float>(kPresetCounts[p]));
        // The header keeps one 4-byte float per entry index, and the selected-preset entry is
        // stored as 0.0 in every program.
        EXPECT_EQ(readBigEndianFloat(image + 4 * P::kPreset), 0.0f);
        // Slots from the program's count up to kSlotCount are outside the presets in use.
        for (int s = kPresetCounts[p]; s < P::kSlotCount; ++s) {
            const ShapePreset unused = slotOf(bank, p, s);
            // In programs 1 to 3, slots 8 to 15 hold a copy of program 0's "60s Lead" under the
            // name "G_60s Lead". Every other unused slot must be all zero bytes.
            if (p > 0 && s >= 8 && s < 16) {
                Row copy = *lead;
                copy.name = "G_60s Lead";
                expectPreset(unused, copy, "copy " + std::to_string(p) + "/" + std::to_string(s));
                // The copies are byte for byte program 0's preset but for the name.
                const ShapePreset original = slotOf(bank, 0, 16);
                // Only the bytes laid out before the name field are compared, so the differing
                // names do not matter.
                EXPECT_EQ(std::memcmp(&unused, &original, offsetof(ShapePreset, name)), 0);
            } else {
                const ShapePreset zero{};
                // A value-initialised ShapePreset serves as the all-zero pattern for a bytewise
                // comparison.
                EXPECT_EQ(std::memcmp(&unused, &zero, sizeof zero), 0) << p << "/" << s;
            }
        }
    }
}

// Each program's header parameters must equal its slot-0 preset mapped into 0..1.
TEST(SplitcrushFactoryBank, ProgramParametersAreThoseOfTheFirstPreset) {
    const std::vector<uint8_t> bank = decodedBank();
    for (int p = 0; p < 4; ++p) {
        const ShapePreset first = slotOf(bank, p, 0);
        const uint8_t* image = bank.data() + p * E::kProgramBytes;
        for (int k = 0; k < 4; ++k) {
            // Normalised over the 24 dB range in float.
            EXPECT_NEAR(readBigEndianFloat(image + 4 * k), (first.bandGainDb[k] + 12.0f) / 24.0f, 1e-6) << p;
        }
        // The ±20 dB gains map over 40 dB. Clean Licks, program 1's first preset, has 6 dB in,
        // giving (6 + 20) / 40 = 0.65.
        EXPECT_NEAR(readBigEndianFloat(image + 4 * P::kInputGain), (first.inputGainDb + 20.0f) / 40.0f, 1e-6) << p;
        EXPECT_NEAR(readBigEndianFloat(image + 4 * P::kOutputGain), (first.outputGainDb + 20.0f) / 40.0f, 1e-6) << p;
        // Exact equality holds because quarters are exact in float: curve 3 gives 0.75, and curve
        // 4 gives 1.0.
        EXPECT_EQ(readBigEndianFloat(image + 4 * P::kShape), first.curve / 4.0f) << p;
    }
}

// A new effect, once initialised, must save a state identical byte for byte to the decoded factory
// bank.
TEST(SplitcrushFactoryBank, LoadsIntoTheEffectAndSavesBackByteForByte) {
    SplitcrushEffect effect(nullptr);
    ASSERT_TRUE(effect.initialize());
    void* data = nullptr;
    // saveState returns the byte count it made available through data, which must be one whole
    // bank.
    ASSERT_EQ(effect.saveState(&data, false), E::kBankBytes);
    const std::vector<uint8_t> bank = decodedBank();
    EXPECT_EQ(std::memcmp(data, bank.data(), bank.size()), 0);
}

}  // namespace
}  // namespace plug
