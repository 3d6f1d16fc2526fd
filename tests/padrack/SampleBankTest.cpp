// Kit files, the sample bank, the load-time resampler and the voice groups.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "padrack/FileStream.h"
#include "padrack/KitTokenizer.h"
#include "padrack/LinearResampler.h"
#include "padrack/RateConverter.h"
#include "padrack/SampleBank.h"
#include "padrack/SampleCache.h"
#include "padrack/Voice.h"
#include "padrack/VoiceGroup.h"
#include "platform/FileSystem.h"
#include "tests/padrack/KitFiles.h"

namespace plug {
namespace {

using test::KitFolder;
using test::kitHeading;
using test::kitRecord;

constexpr int32_t kDc = 16384;
constexpr float kDcValue = 16384.0f / 32767.0f;

int32_t tableIndex(int note, int velocity) { return note * 128 + velocity; }

// Notes (at any velocity) that play `sample`.
int countNotes(const SampleBank& bank, const KitSample* sample, int velocity) {
    int n = 0;
    for (int note = 0; note < 128; ++note) n += bank.sampleFor(note, velocity) == sample ? 1 : 0;
    return n;
}

// Each read below consumes one comma-ended field in turn, so the expectations depend on one
// another: a read that stops early leaves the rest of its field for the following call.
TEST(KitTokenizer, ReadsValuesAsTheFormatSays) {
    KitFolder kit;
    const std::string path = kit.kit("tokens.txt",
                                     "  Kick Drum ,big_kick.wav,-5,7,12345678901,4294967296,2147483647,"
                                     "0.25,1.5.7,abc,,-,\n x\t1 2 ,ABCDEFGHIJKL,");
    FileStream stream{FilePath(path)};
    ASSERT_TRUE(stream.open(FileStream::kRead));
    KitTokenizer t(stream);
    std::string text;
    ASSERT_TRUE(t.readText(30, text));
    EXPECT_EQ(text, "Kick Drum ") << "leading spaces skipped, later ones kept";
    ASSERT_TRUE(t.readText(64, text));
    EXPECT_EQ(text, "bigkick.wav") << "the underscore is dropped";
    // The field "-5" takes two reads: -1 is readInteger's failure value, which every malformed
    // field below also returns.
    EXPECT_EQ(t.readInteger(), -1) << "a minus sign ends the value at once";
    EXPECT_EQ(t.readInteger(), 5) << "the digits after the minus sign are the next value";
    EXPECT_EQ(t.readInteger(), 7);
    // 12345678901 has eleven digits and 4294967296 needs more than 32 bits; both fail, while
    // 2147483647 is the largest value read back.
    EXPECT_EQ(t.readInteger(), -1) << "eleven digits";
    EXPECT_EQ(t.readInteger(), -1) << "ten digits beyond 32 bits";
    EXPECT_EQ(t.readInteger(), 2147483647);
    EXPECT_DOUBLE_EQ(t.readDecimal(), 0.25);
    EXPECT_DOUBLE_EQ(t.readDecimal(), 1.5) << "reading stops at a second point";
    EXPECT_EQ(t.readInteger(), -1) << "no digits";
    EXPECT_EQ(t.readInteger(), -1) << "empty value";
    EXPECT_EQ(t.readInteger(), -1) << "lone minus";
    EXPECT_EQ(t.readInteger(), -1) << "the comma left behind by the minus";
    // The field after the last numeric ones starts with a line break and a space, yet comes back
    // as "x1 2 ".
    ASSERT_TRUE(t.readText(30, text));
    EXPECT_EQ(text, "x1 2 ") << "line breaks and tabs are dropped";
    // With a limit of 5 the text stops inside "ABCDEFGHIJKL", and the next readText carries on
    // from the sixth letter.
    ASSERT_TRUE(t.readText(5, text));
    EXPECT_EQ(text, "ABCDE") << "a full text ends without its comma";
    ASSERT_TRUE(t.readText(30, text));
    EXPECT_EQ(text, "FGHIJKL");
    // atEnd is still false once the last field has been read; it turns true only after a read has
    // failed at the end of the stream.
    EXPECT_FALSE(t.atEnd());
    EXPECT_FALSE(t.readText(30, text));
    EXPECT_TRUE(t.atEnd());
    EXPECT_EQ(t.readInteger(), -1);
}

class SampleBankTest : public ::testing::Test {
protected:
    // Writes heading and records as kit.txt in the scratch folder, replacing any earlier kit.txt,
    // and loads it; the result is the count of records loaded, which the tests compare with the
    // number of kitRecord calls.
    int32_t load(const std::string& records, const std::string& heading = kitHeading()) {
        kit_.kit("kit.txt", heading + records);
        return bank_.loadKit(kit_.folder(), "kit.txt");
    }

    KitFolder kit_;
    // One bank per test, so a later load in the same test replaces the kit an earlier one left.
    SampleBank bank_;
};

TEST_F(SampleBankTest, PlainRecordMapsOnePadToOneNote) {
    // 100 mono frames, all at the kDc level.
    kit_.dc("kick.wav", kDc, 100);
    // Pad numbers in kitRecord count from 1, while KitSample::pad and padSample count from 0, so
    // record pad 1 is pad 0 here.
    ASSERT_EQ(load(kitRecord(1, 0, 0, 36, "Kick", "kick.wav")), 1);
    const KitSample* s = bank_.sampleFor(36, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Kick");
    EXPECT_EQ(s->pad, 0);
    EXPECT_EQ(s->length, 100);
    EXPECT_FALSE(s->stereo);
    EXPECT_EQ(s->levelLeft, 1.0);
    EXPECT_EQ(s->levelRight, 1.0);
    EXPECT_EQ(s->groupLimit, 0);
    EXPECT_FLOAT_EQ(s->data[0], kDcValue);
    // A single note at both the lowest and the highest velocity: without a note range the record
    // plays only its root note.
    EXPECT_EQ(countNotes(bank_, s, 1), 1);
    EXPECT_EQ(countNotes(bank_, s, 127), 1);
    // Velocity 0 maps to no sample; the layers run from 1 to 127.
    EXPECT_EQ(bank_.sampleFor(36, 0), nullptr);
    // 36 * 128 + 1 = 4609, the cell of the pad's lowest note at its lowest velocity.
    EXPECT_EQ(bank_.padMapEntry(0), tableIndex(36, 1));
    EXPECT_EQ(bank_.padSample(0), s);
    EXPECT_EQ(bank_.padSample(1), nullptr);
    // Pad indices outside 0..11 give null.
    EXPECT_EQ(bank_.padSample(12), nullptr);
    EXPECT_EQ(bank_.padSample(-1), nullptr);
    EXPECT_EQ(bank_.sampleFor(128, 1), nullptr);
    EXPECT_EQ(bank_.sampleFor(-1, 1), nullptr);
    EXPECT_EQ(bank_.loadedKitName(), "kit.txt");
}

TEST_F(SampleBankTest, RefusedKitsLeaveTheBankEmpty) {
    kit_.dc("kick.wav", kDc, 100);
    kit_.dc("big_kick.wav", kDc, 100);
    const std::string record = kitRecord(1, 0, 0, 36, "Kick", "kick.wav");
    struct Case {
        const char* name;
        std::string text;
    };
    // Each case is a fault that refuses the whole kit, not just one record; contrast the refused
    // samples in the next test.
    const Case cases[] = {
        {"header with a space before its comma", "zal samples ,t,samples,h,\n" + record},
        {"other header", "zal sample,t,samples,h,\n" + record},
        {"missing heading", "zal samples,t,samples,"},
        {"negative start", "zal samples,t,samples,h,\n1,-5,0,36,Kick,kick.wav,1,127,36,36,1,1,0,0,\n"},
        {"pad 0", "zal samples,t,samples,h,\n" + kitRecord(0, 0, 0, 36, "Kick", "kick.wav")},
        {"root 128", "zal samples,t,samples,h,\n" + kitRecord(1, 0, 0, 128, "Kick", "kick.wav")},
        {"root beyond 32 bits", "zal samples,t,samples,h,\n1,0,0,4294967332,Kick,kick.wav,1,127,36,36,1,1,0,0,\n"},
        // Read as bigkick.wav, which does not exist.
        {"underscore in the file name", "zal samples,t,samples,h,\n" + kitRecord(1, 0, 0, 36, "Kick", "big_kick.wav")},
        {"record without its last comma", "zal samples,t,samples,h,\n1,0,0,36,Kick,kick.wav,1,127,36,36,1,1,0,0"},
        {"record cut short", "zal samples,t,samples,h,\n1,0,0,36,Kick,kick.wav,1,127,"},
        {"empty file", ""},
    };
    // All cases reuse one bank and one kit name, and each case checks the bank right after its own
    // load, so a wrongly loaded kit shows up in that case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit_.kit("kit.txt", c.text);
        EXPECT_EQ(bank_.loadKit(kit_.folder(), "kit.txt"), 0);
        EXPECT_EQ(bank_.sampleFor(36, 100), nullptr);
        EXPECT_EQ(bank_.padMapEntry(0), -1);
        EXPECT_EQ(bank_.ownedSampleCount(), 0);
    }
    // A kit file that does not exist loads nothing.
    EXPECT_EQ(bank_.loadKit(kit_.folder(), "absent.txt"), 0);
}

// A record whose sample is refused costs that record only: the kit goes on,
// the report names it with its reason and the pad keeps its name as missing.
TEST_F(SampleBankTest, ARefusedSampleCostsOnlyItsRecord) {
    kit_.dc("a.wav", kDc, 10);
    kit_.dc("b.wav", kDc, 10);
    kit_.sampleFile("text.wav", "not a sound");
    // Six records, of which A, B and Found load: Missing names no file, Text is not audio, and
    // Late starts at frame 50 of a 10-frame file.
    const std::string records = kitRecord(1, 0, 0, 36, "A", "a.wav") + kitRecord(2, 0, 0, 38, "Missing", "none.wav") +
                                kitRecord(3, 0, 0, 40, "B", "b.wav") + kitRecord(4, 0, 0, 41, "Text", "text.wav") +
                                kitRecord(5, 50, 0, 42, "Late", "b.wav") + kitRecord(5, 0, 0, 43, "Found", "a.wav");
    EXPECT_EQ(load(records), 3);
    EXPECT_NE(bank_.sampleFor(36, 64), nullptr);
    EXPECT_NE(bank_.sampleFor(40, 64), nullptr);
    EXPECT_EQ(bank_.sampleFor(38, 64), nullptr);
    const KitReport& r = bank_.report();
    EXPECT_EQ(r.kitName, "kit.txt");
    EXPECT_TRUE(r.problem.empty());
    // records counts the records that loaded, three of the six in the file.
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(r.padsLoaded, 3);
    ASSERT_EQ(r.refused.size(), 3u);
    EXPECT_EQ(r.refused[0].pad, 1);
    EXPECT_EQ(r.refused[0].name, "Missing");
    EXPECT_EQ(r.refused[0].fileName, "none.wav");
    EXPECT_EQ(r.refused[0].reason, "not found");
    EXPECT_EQ(r.refused[1].reason, "not a WAVE or AIFF file");
    EXPECT_EQ(r.refused[2].reason, "starts beyond its 10 frames");
    // refusedPadName counts pads from 0: pad 1 is record pad 2 ("Missing") and pad 3 is record pad
    // 4 ("Text").
    EXPECT_EQ(bank_.refusedPadName(1), "Missing");
    EXPECT_EQ(bank_.refusedPadName(3), "Text");
    EXPECT_EQ(bank_.refusedPadName(0), "") << "a pad that plays is not missing";
    EXPECT_EQ(bank_.refusedPadName(4), "") << "a pad with one sample left plays it";
    EXPECT_EQ(bank_.refusedPadName(5), "") << "a pad no record names is empty, not missing";
}

TEST_F(SampleBankTest, VelocityLayersAndNoteRanges) {
    kit_.dc("soft.wav", kDc, 10);
    kit_.dc("hard.wav", kDc, 20);
    kit_.dc("tom.wav", kDc, 30);
    const std::string records =
        kitRecord(5, 0, 0, 36, "Wide", "tom.wav", 1, 127, 30, 40) +
        kitRecord(2, 0, 0, 38, "Soft", "soft.wav", 1, 63) + kitRecord(2, 0, 0, 38, "Hard", "hard.wav", 64, 127) +
        kitRecord(6, 0, 0, 36, "Outside", "tom.wav", 1, 127, 38, 40) +
        kitRecord(7, 0, 0, 60, "Top", "tom.wav", 1, 127, 50, 300) +
        kitRecord(8, 0, 0, 20, "Bad velocities", "tom.wav", 90, 10) +
        // Overlapping velocities: the later record wins where they meet.
        kitRecord(9, 0, 0, 100, "Low", "soft.wav", 1, 100) + kitRecord(9, 0, 0, 100, "High", "hard.wav", 90, 127);
    // All eight records load; only their table cells compete.
    ASSERT_EQ(load(records), 8);
    EXPECT_EQ(bank_.sampleFor(38, 63)->name, "Soft");
    EXPECT_EQ(bank_.sampleFor(38, 64)->name, "Hard");
    const KitSample* wide = bank_.sampleFor(30, 1);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->name, "Wide");
    EXPECT_EQ(bank_.sampleFor(29, 1), nullptr);
    EXPECT_EQ(bank_.sampleFor(41, 1), nullptr);
    // Wide covers notes 30 to 40, eleven notes; Outside takes 36 and Soft and Hard take 38,
    // leaving 9 at velocity 64.
    EXPECT_EQ(countNotes(bank_, wide, 64), 11 - 2) << "notes 36 and 38 were taken over by later records";
    const KitSample* outside = bank_.sampleFor(36, 64);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->name, "Outside");
    // Outside asks for notes 38 to 40 around a root of 36 that lies outside them, and the bank
    // keeps only the root note.
    EXPECT_EQ(outside->noteLow, 36);
    EXPECT_EQ(outside->noteHigh, 36);
    EXPECT_EQ(bank_.sampleFor(38, 64)->name, "Hard");
    const KitSample* top = bank_.sampleFor(127, 127);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->name, "Top");
    EXPECT_EQ(top->noteHigh, 127) << "the top note is clamped to the table";
    const KitSample* bad = bank_.sampleFor(20, 1);
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->velocityLow, 1);
    // A velocity range given upside down, 90 to 10, becomes the full 1 to 127.
    EXPECT_EQ(bad->velocityHigh, 127);
    EXPECT_EQ(bank_.sampleFor(100, 89)->name, "Low");
    EXPECT_EQ(bank_.sampleFor(100, 90)->name, "High");
    // Pad map: lowest note, then lowest velocity.
    EXPECT_EQ(bank_.padMapEntry(1), tableIndex(38, 1));
    // Pad 4 (record pad 5, Wide) starts at note 30: 30 * 128 + 1 = 3841.
    EXPECT_EQ(bank_.padMapEntry(4), tableIndex(30, 1));
}

TEST_F(SampleBankTest, StartLengthLevelsAndGroups) {
    std::vector<int> ramp;
    // Frame i holds i * 100, so a value tells which frame it came from: frame 10 is 1000.
    for (int i = 0; i < 100; ++i) ramp.push_back(i * 100);
    kit_.wave("ramp.wav", ramp, 1, 44100);
    const std::string records =
        kitRecord(1, 10, 5, 36, "Part", "ramp.wav", 1, 127, 0, 0, "0.5", "8") +
        kitRecord(2, 90, 50, 37, "Cut", "ramp.wav", 1, 127, 0, 0, "0", "7.5", 3, 1) +
        kitRecord(3, 0, 0, 38, "Whole", "ramp.wav", 1, 127, 0, 0, "1.0", "1.0", 32, 2) +
        kitRecord(4, 0, 2000000000, 39, "Huge length", "ramp.wav", 1, 127, 0, 0, "1.0", "1.0", 5, 0) +
        kitRecord(5, 0, 0, 41, "Hat", "ramp.wav", 1, 127, 0, 0, "1.0", "1.0", 3, 1) +
        kitRecord(6, 100, 0, 40, "Past the end", "ramp.wav");
    // Five of six load: Past the end starts at frame 100 of a 100-frame file and is refused.
    ASSERT_EQ(load(records), 5);
    const KitSample* part = bank_.sampleFor(36, 64);
    ASSERT_NE(part, nullptr);
    // Start 10, length 5: exactly the five frames asked for.
    EXPECT_EQ(part->length, 5);
    EXPECT_EQ(part->start, 0) << "a start beyond the loaded length is stored as 0";
    EXPECT_FLOAT_EQ(part->data[0], 1000.0f / 32767.0f) << "but the frames came from the given start";
    EXPECT_EQ(part->levelLeft, 0.5);
    // A right level of 8 is read back as 1.0, while Cut's 7.5 below is kept.
    EXPECT_EQ(part->levelRight, 1.0);
    const KitSample* cut = bank_.sampleFor(37, 64);
    ASSERT_NE(cut, nullptr);
    // Cut asks for 50 frames from frame 90, and only 10 remain.
    EXPECT_EQ(cut->length, 10);
    EXPECT_EQ(cut->levelLeft, 1.0);
    EXPECT_EQ(cut->levelRight, 7.5);
    EXPECT_EQ(bank_.sampleFor(38, 64)->length, 100);
    EXPECT_EQ(bank_.sampleFor(38, 64)->groupLimit, 0) << "groups from 32 on are cleared";
    // A length of 2000000000 is cut to the file's 100 frames.
    EXPECT_EQ(bank_.sampleFor(39, 64)->length, 100);
    // Cut and Hat give group 3 a limit of 1; the Huge length record puts group 5 at limit 0,
    // which, like the untouched group 0, reads back as kLoadedGroupLimit.
    EXPECT_EQ(bank_.voiceGroup(3)->limit(), 1);
    EXPECT_EQ(bank_.voiceGroup(5)->limit(), SampleBank::kLoadedGroupLimit);
    EXPECT_EQ(bank_.voiceGroup(0)->limit(), SampleBank::kLoadedGroupLimit);
    // Groups run from 0 to 31; others give null.
    EXPECT_EQ(bank_.voiceGroup(32), nullptr);
    EXPECT_EQ(bank_.voiceGroup(-1), nullptr);
}

TEST_F(SampleBankTest, PadsOutsideTheTwelveLoadButGetNoPad) {
    kit_.dc("x.wav", kDc, 10);
    // Record pad 13 loads and is stored as pad 12, beyond the kPadCount pads the pad map covers,
    // so no pad entry is set.
    ASSERT_EQ(load(kitRecord(13, 0, 0, 50, "Thirteen", "x.wav")), 1);
    ASSERT_NE(bank_.sampleFor(50, 1), nullptr);
    EXPECT_EQ(bank_.sampleFor(50, 1)->pad, 12);
    for (int pad = 0; pad < SampleBank::kPadCount; ++pad) EXPECT_EQ(bank_.padMapEntry(pad), -1);
}

TEST_F(SampleBankTest, PlaysEightBitSamplesAndRefusesMoreThanTwoChannels) {
    using test::Bytes;
    // Ten mono 8-bit frames of byte 0xC0; 8-bit WAVE PCM is unsigned around 128, so (192 - 128) /
    // 128 = 0.5.
    const Bytes eightBit = test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 1, 8)) +
                                          test::riffChunk("data", Bytes(10, '\xC0')));
    // Three 16-bit channels with a block align of 6 bytes: 60 bytes are 10 frames.
    const Bytes threeChannels = test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 3, 44100, 6, 16)) +
                                               test::riffChunk("data", Bytes(60, '\0')));
    kit_.sampleFile("eight.wav", eightBit);
    kit_.sampleFile("three.wav", threeChannels);
    ASSERT_EQ(load(kitRecord(1, 0, 0, 36, "Eight", "eight.wav")), 1);
    EXPECT_EQ(bank_.sampleFor(36, 1)->length, 10);
    EXPECT_FLOAT_EQ(bank_.sampleFor(36, 1)->data[9], 0.5f);
    // This load replaces the eight-bit kit; its one record is refused, so nothing loads and the
    // report holds one refusal.
    EXPECT_EQ(load(kitRecord(1, 0, 0, 36, "Three", "three.wav")), 0);
    ASSERT_EQ(bank_.report().refused.size(), 1u);
    EXPECT_EQ(bank_.report().refused[0].reason, "3 channels (one or two are played)");
}

#if !defined(_WIN32)
// Kits and samples are read only from regular files: a kit or sample that is
// a FIFO, a device or a folder is refused at once like a missing one (a FIFO
// used to block the loading thread for good).
TEST_F(SampleBankTest, OnlyRegularFilesAreReadAsKitsOrSamples) {
    kit_.dc("a.wav", kDc, 10);
    // mkfifo exists only on POSIX, hence the guard; one FIFO stands in the kit folder and one in
    // its samples folder.
    ASSERT_EQ(::mkfifo((kit_.folder() + "fifo.txt").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((kit_.folder() + "samples/fifo.wav").c_str(), 0600), 0);
    std::filesystem::create_directories(kit_.folder() + "folder.txt");
    std::filesystem::create_directories(kit_.folder() + "samples/folder.wav");
    // Both names are refused as kits, with the report's problem text; opening the FIFO must not
    // wait for a writer.
    for (const char* name : {"fifo.txt", "folder.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bank_.loadKit(kit_.folder(), name), 0);
        EXPECT_EQ(bank_.report().problem, "not a regular file");
    }
    // Devices are named through an absolute sample folder.
    const std::string devices = "zal samples,t,\\dev,h,\n" + kitRecord(1, 0, 0, 36, "Zero", "zero") +
                                kitRecord(2, 0, 0, 37, "Random", "urandom");
    kit_.kit("devices.txt", devices);
    EXPECT_EQ(bank_.loadKit(kit_.folder(), "devices.txt"), 0);
    ASSERT_EQ(bank_.report().refused.size(), 2u);
    EXPECT_EQ(bank_.report().refused[0].reason, "not a regular file");
    EXPECT_EQ(bank_.report().refused[1].reason, "not a regular file");
    // Of the FIFO, the folder and a.wav, only the last loads; the other two are refused records,
    // not refused kits.
    EXPECT_EQ(load(kitRecord(1, 0, 0, 36, "Fifo", "fifo.wav") + kitRecord(2, 0, 0, 37, "Folder", "folder.wav") +
                   kitRecord(3, 0, 0, 38, "A", "a.wav")),
              1);
    ASSERT_EQ(bank_.report().refused.size(), 2u);
    EXPECT_EQ(bank_.report().refused[0].reason, "not a regular file");
    EXPECT_EQ(bank_.report().refused[1].reason, "not a regular file");
}
#endif

// A huge kit file is refused before it is read; a field that runs on without
// its comma (a file of zeros) ends the kit within a few kilobytes.
TEST_F(SampleBankTest, HugeAndRunawayKitFilesAreGivenUpQuickly) {
    kit_.dc("a.wav", kDc, 10);
    // kit returns the full path of the file it wrote.
    const std::string sparse = kit_.kit("sparse.txt", "");
    // Growing the empty kit to 1 GiB gives, on most file systems, a sparse file; loadKit must
    // refuse it by size without reading it.
    std::filesystem::resize_file(sparse, std::uintmax_t(1) << 30);
    EXPECT_EQ(bank_.loadKit(kit_.folder(), "sparse.txt"), 0);
    EXPECT_EQ(bank_.report().problem, "larger than 16 MiB");
    const std::string zeros = kit_.kit("zeros.txt", kitHeading() + kitRecord(1, 0, 0, 36, "A", "a.wav"));
    // 8 MiB is under the 16 MiB limit, so the file is read: the record loads and the zero bytes
    // after it form one field with no comma.
    std::filesystem::resize_file(zeros, std::uintmax_t(8) << 20);
    EXPECT_EQ(bank_.loadKit(kit_.folder(), "zeros.txt"), 1) << "the record before the zeros is kept";
}

// Records that name the same file share one copy of it, counted once against
// the kit's budget; so do banks (instances) that load the same kit, and the
// copy goes with its last user.
TEST_F(SampleBankTest, SamplesAreSharedAcrossRecordsAndBanks) {
    std::vector<int> ramp;
    // 1000 frames at 22050 Hz, which the bank's default rate turns into 2000.
    for (int i = 0; i < 1000; ++i) ramp.push_back(i * 30);
    kit_.wave("one.wav", ramp, 1, 22050);
    std::string records;
    // 10000 records over the 12 pads and notes 36 to 47, all naming the same file from frame 0.
    for (int i = 0; i < 10000; ++i) records += kitRecord(1 + i % 12, 0, 0, 36 + i % 12, "One", "one.wav");
    records += kitRecord(1, 0, 0, 60, "Part", "one.wav") + kitRecord(1, 10, 0, 61, "Later", "one.wav");
    // The cache is shared by the whole process, so counts are taken relative to this one.
    const std::size_t before = SampleCache::shared().liveEntries();
    // 10000 + 2 records.
    ASSERT_EQ(load(records), 10002);
    const KitSample* first = bank_.sampleFor(36, 1);
    const KitSample* last = bank_.sampleFor(47, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(first->data.get(), last->data.get());
    EXPECT_EQ(first->length, 2000);
    EXPECT_EQ(bank_.sampleFor(60, 1)->data.get(), first->data.get()) << "the same file and part";
    EXPECT_NE(bank_.sampleFor(61, 1)->data.get(), first->data.get()) << "another start is another sample";
    // Each distinct copy counts once: 2000 floats for the shared whole file plus the start-10
    // copy, not 10001 times 2000.
    EXPECT_EQ(bank_.report().sampleFloats, 2000 + bank_.sampleFor(61, 1)->length);
    // Two new entries, one for each distinct (file, start) part.
    EXPECT_EQ(SampleCache::shared().liveEntries(), before + 2);
    {
        SampleBank other;
        ASSERT_EQ(other.loadKit(kit_.folder(), "kit.txt"), 10002);
        // Even the KitSample pointer matches, not only its data.
        EXPECT_EQ(other.sampleFor(36, 1), first) << "the whole kit is shared, records and table too";
        EXPECT_EQ(other.sampleFor(36, 1)->data.get(), first->data.get());
        EXPECT_EQ(SampleCache::shared().liveEntries(), before + 2);
        // At another rate the bank holds its own conversion.
        SampleBank faster;
        // Set before loadKit, so that load converts to 48 kHz.
        faster.setBankRate(48000.0);
        ASSERT_EQ(faster.loadKit(kit_.folder(), "kit.txt"), 10002);
        EXPECT_NE(faster.sampleFor(36, 1)->data.get(), first->data.get());
        // Two more entries for the 48 kHz copies of both parts; they are released when faster and
        // other leave the block.
        EXPECT_EQ(SampleCache::shared().liveEntries(), before + 4);
    }
    EXPECT_EQ(SampleCache::shared().liveEntries(), before + 2);
    // A changed sample file is read again, not taken from a kit or sample still held.
    std::vector<int> other(ramp.rbegin(), ramp.rend());
    // The reversed ramp plus one frame is 1001 frames, 2002 after conversion, so a length shows
    // which version of the file was read.
    other.push_back(0);
    kit_.wave("one.wav", other, 1, 22050);
    SampleBank later;
    ASSERT_EQ(later.loadKit(kit_.folder(), "kit.txt"), 10002);
    EXPECT_EQ(later.sampleFor(36, 1)->length, 2002);
    EXPECT_EQ(bank_.sampleFor(36, 1)->length, 2000) << "the bank that holds the old kit keeps it";
    // Reloading the fixture's bank drops the old kit and takes the new copy that later already
    // holds.
    ASSERT_EQ(load(kitRecord(1, 0, 0, 36, "One", "one.wav")), 1);
    EXPECT_EQ(bank_.sampleFor(36, 1)->length, 2002);
    EXPECT_EQ(bank_.sampleFor(36, 1)->data.get(), later.sampleFor(36, 1)->data.get());
}

// A load given up from another thread (a newer program, the plug-in closing)
// ends at its next block and leaves the bank empty, with nothing taken for the kit.
TEST_F(SampleBankTest, ACancelledLoadEndsEarlyAndLeavesNothing) {
    std::vector<int> noise(65536);
    // A repeatable pattern spread over -30000..29999.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<int>((i * 7919) % 60000) - 30000;
    kit_.wave("long.wav", noise, 1, 44100);
    std::string records;
    // Distinct starts: each record reads and keeps its own copy.
    for (int i = 0; i < 2000; ++i) records += kitRecord(1 + i % 12, i, 0, 36 + i % 12, "Long", "long.wav");
    kit_.kit("kit.txt", kitHeading() + records);
    const std::size_t before = SampleCache::shared().liveEntries();
    std::atomic<bool> done{false};
    std::thread loader([&] {
        bank_.loadKit(kit_.folder(), "kit.txt");
        done = true;
    });
    // Once the load holds its first sample it is under way.
    while (SampleCache::shared().liveEntries() == before && !done) std::this_thread::yield();
    // Called from this thread while loadKit runs on loader.
    bank_.cancelLoad();
    loader.join();
    EXPECT_TRUE(bank_.report().abandoned);
    EXPECT_EQ(bank_.sampleCount(), 0);
    EXPECT_EQ(bank_.ownedSampleCount(), 0);
    EXPECT_EQ(bank_.padSample(0), nullptr);
    EXPECT_EQ(bank_.loadedKitName(), "") << "an abandoned kit is not taken for loaded";
    // Every cache entry the abandoned load made has been released.
    EXPECT_EQ(SampleCache::shared().liveEntries(), before);
    // The next load is not affected by the old request.
    kit_.kit("small.txt", kitHeading() + kitRecord(1, 0, 0, 36, "Long", "long.wav"));
    // The cancel request does not carry over to the next load.
    EXPECT_EQ(bank_.loadKit(kit_.folder(), "small.txt"), 1);
}

// Conversion while streaming gives the one-pass conversion's frames exactly,
// for every kind of step and chain of steps, mono and stereo.
TEST(RateConverter, EqualsTheOnePassConversion) {
    // 9001 frames of a sine at 0.8 amplitude.
    std::vector<float> signal(9001);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(std::sin(0.01 * i) * 0.8);
    struct Case {
        double from, to;
        int64_t frames;
    };
    // Cases include ratios up to 24 (8000 to 192000), which need chains of steps, and inputs of
    // just 2 frames and 1 frame.
    const Case cases[] = {{22050, 44100, 9001}, {44100, 48000, 9001}, {48000, 44100, 9001}, {192000, 44100, 9001},
                          {8000, 192000, 3001}, {44100, 44100 * 4, 5000}, {96000, 8000, 9001}, {44100, 48000, 2},
                          {44100, 32000, 1}};
    for (const Case& c : cases) {
        for (int32_t channels : {1, 2}) {
            SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + ", " + std::to_string(channels) + " ch");
            // The reference: whole-sample passes, one channel at a time, steps of at most four.
            std::vector<std::vector<float>> reference(static_cast<std::size_t>(channels));
            for (int32_t ch = 0; ch < channels; ++ch) {
                std::vector<float> data(signal.begin(), signal.begin() + c.frames);
                if (ch == 1) {
                    // The second channel is -0.5 times the first, so swapped or mixed channels
                    // would fail the comparison.
                    for (float& v : data) v = -0.5f * v;
                }
                double rate = c.from;
                while (rate != c.to && !data.empty()) {
                    // Each step changes the rate by at most a factor of 4: 192000 to 44100 goes
                    // through 48000, and 8000 to 192000 through 32000 and 128000.
                    const double next = c.to > rate * 4 ? rate * 4 : (c.to < rate / 4 ? rate / 4 : c.to);
                    LinearResampler r;
                    r.configure(rate, next);
                    // Room for the estimated output plus 1024 frames, trimmed afterwards to the
                    // count convert returns.
                    const int64_t capacity = static_cast<int64_t>(next / rate * data.size()) + 1024;
                    std::vector<float> out(static_cast<std::size_t>(capacity));
                    out.resize(static_cast<std::size_t>(r.convert(data.data(), out.data(), static_cast<int64_t>(data.size()), capacity)));
                    data.swap(out);
                    rate = next;
                }
                reference[static_cast<std::size_t>(ch)] = data;
            }
            std::vector<float> interleaved(static_cast<std::size_t>(c.frames * channels));
            for (int64_t i = 0; i < c.frames; ++i) {
                interleaved[static_cast<std::size_t>(i * channels)] = signal[static_cast<std::size_t>(i)];
                if (channels == 2) interleaved[static_cast<std::size_t>(i * 2 + 1)] = -0.5f * signal[static_cast<std::size_t>(i)];
            }
            RateConverter converter;
            // When the one-pass chain yields no frames, plan must refuse and leave the sample at
            // the file's rate.
            if (reference[0].empty()) {
                EXPECT_FALSE(converter.plan(c.from, c.to, c.frames, channels)) << "no frames: kept at the file's rate";
                continue;
            }
            ASSERT_TRUE(converter.plan(c.from, c.to, c.frames, channels));
            ASSERT_EQ(converter.outputFrames(), static_cast<int64_t>(reference[0].size()));
            // The 99.0 fill makes any frame that push never writes fail the comparison.
            std::vector<float> out(static_cast<std::size_t>(converter.outputFrames() * channels), 99.0f);
            // Pushed in uneven blocks, as a file is read.
            for (int64_t done = 0, n = 1; done < c.frames; done += n, n = n * 3 + 7) {
                if (n > c.frames - done) n = c.frames - done;
                ASSERT_TRUE(converter.push(interleaved.data() + done * channels, n, out.data()));
            }
            ASSERT_EQ(converter.written(), converter.outputFrames());
            for (int64_t i = 0; i < converter.outputFrames(); ++i) {
                for (int32_t ch = 0; ch < channels; ++ch) {
                    // Exact float equality: the streaming converter must repeat the one-pass
                    // arithmetic, not just come close.
                    ASSERT_EQ(out[static_cast<std::size_t>(i * channels + ch)], reference[static_cast<std::size_t>(ch)][static_cast<std::size_t>(i)])
                        << "frame " << i << " channel " << ch;
                }
            }
        }
    }
}

TEST_F(SampleBankTest, ConvertsRatesAtLoadTime) {
    std::vector<int> ramp;
    // Frames start at 16000 and fall by 16 each.
    for (int i = 0; i < 1000; ++i) ramp.push_back(16000 - i * 16);
    kit_.wave("low.wav", ramp, 1, 22050);
    kit_.wave("high.wav", ramp, 1, 192000);
    std::vector<int> stereo;
    for (int i = 0; i < 480; ++i) {
        stereo.push_back(8000);
        stereo.push_back(-8000);
    }
    kit_.wave("stereo.wav", stereo, 2, 48000);
    ASSERT_EQ(load(kitRecord(1, 0, 0, 36, "Low", "low.wav") + kitRecord(2, 0, 0, 38, "High", "high.wav") +
                   kitRecord(3, 0, 0, 40, "Stereo", "stereo.wav")),
              3);
    const KitSample* low = bank_.sampleFor(36, 64);
    EXPECT_EQ(low->length, 2000) << "1000 frames at 22050 Hz become 2000 at 44100 Hz";
    const float first = 16000.0f / 32767.0f;
    // Float32 rounding of an interpolation between two 16-bit values.
    EXPECT_EQ(low->data[0], 0.0f);
    EXPECT_NEAR(low->data[1], first * 0.5f, 1e-6);
    EXPECT_NEAR(low->data[2], first, 1e-6);
    EXPECT_NEAR(low->data[3], (first + (16000.0f - 16) / 32767.0f) * 0.5f, 1e-6);
    // A ratio beyond 4 converts in two steps: positions k * 4 below 999 give
    // 250 frames at 48 kHz, positions k * 48000/44100 below 249 then 229.
    EXPECT_EQ(bank_.sampleFor(38, 64)->length, 229);
    const KitSample* st = bank_.sampleFor(40, 64);
    ASSERT_TRUE(st->stereo);
    // Positions k * 48000/44100 below 479: 441 frames.
    EXPECT_EQ(st->length, 441);
    // The constant channels keep their own interleaved slots through the conversion.
    for (int i = 0; i < st->length; ++i) {
        ASSERT_NEAR(st->data[2 * i], 8000.0f / 32767.0f, 1e-6);
        ASSERT_NEAR(st->data[2 * i + 1], -8000.0f / 32767.0f, 1e-6);
    }
}

TEST_F(SampleBankTest, RepeatedLoadsKeepOnlyReferencedSamples) {
    kit_.dc("a.wav", kDc, 10);
    // First and Second cover the same cells of note 36, so Second overwrites every cell of First.
    const std::string records = kitRecord(1, 0, 0, 36, "First", "a.wav") + kitRecord(1, 0, 0, 36, "Second", "a.wav") +
                                kitRecord(2, 0, 0, 38, "Other", "a.wav");
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(load(records), 3);
        // Second and Other remain; three rounds show that reloads do not pile up samples.
        EXPECT_EQ(bank_.ownedSampleCount(), 2) << "the fully overwritten record is freed";
        EXPECT_EQ(bank_.sampleFor(36, 1)->name, "Second");
    }
}

TEST_F(SampleBankTest, KitNamesCannotLeaveTheFolder) {
    kit_.dc("a.wav", kDc, 10);
    load(kitRecord(1, 0, 0, 36, "A", "a.wav"));
    ASSERT_EQ(bank_.sampleCount(), 1);
    // A parent step with either separator, a subfolder, a drive prefix, a bare "..", an empty name
    // and a backslash.
    for (const char* name : {"../kit.txt", "..\\kit.txt", "sub/kit.txt", "C:kit.txt", "..", "", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SampleBank::isSafeKitName(name));
        // Loading from the samples folder, one level below the real kit.txt, means "../kit.txt"
        // would find a kit if it were let through; each refusal also empties the bank.
        EXPECT_EQ(bank_.loadKit(kit_.folder() + "samples" + test::KitFolder::FilePathSeparator(), name), 0);
        EXPECT_EQ(bank_.ownedSampleCount(), 0);
    }
    EXPECT_TRUE(SampleBank::isSafeKitName("909.txt"));
    EXPECT_TRUE(SampleBank::isSafeKitName("Init 2.txt"));
    // A 300-character name is refused.
    EXPECT_FALSE(SampleBank::isSafeKitName(std::string(300, 'a')));
}

TEST_F(SampleBankTest, AbsoluteSampleFolders) {
    kit_.dc("a.wav", kDc, 10);
    // The kit format writes folders with backslashes.
    std::string folder = kit_.folder() + "samples";
    // The native path is rewritten with backslashes to match the kit format.
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
#if defined(_WIN32)
    // Only on Windows is this path checked as absolute directly.
    ASSERT_TRUE(FilePath::isAbsoluteFolder(folder));
#endif
    const std::string text = "zal samples,t," + folder + ",h,\n" + kitRecord(1, 0, 0, 36, "A", "a.wav");
    kit_.kit("abs.txt", text);
    // Loaded from a different library folder, the absolute sample folder still holds.
    kit_.kit("samples/abs.txt", text);
    EXPECT_EQ(bank_.loadKit(kit_.folder() + "samples", "abs.txt"), 1);
}

// The instrument's folder (where its module is) and its kits may be named in
// any script: the bank opens them by their UTF-8 names, through UTF-16 on
// Windows.
TEST_F(SampleBankTest, KitsInAFolderNamedInAnyScriptLoad) {
    // A library folder whose name mixes Japanese and Greek letters.
    const std::string library = platform::joinPath(kit_.scratch().folder(), u8"ドラム Ελ");
    ASSERT_TRUE(platform::createFolders(platform::joinPath(library, "samples")));
    // Writes through platform::openFile so the files get those names; an ASSERT inside the lambda
    // returns only from the lambda.
    auto write = [](const std::string& path, const std::string& bytes) {
        std::FILE* f = platform::openFile(path, "wb");
        ASSERT_NE(f, nullptr) << path;
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    };
    // 50 mono 16-bit frames, all at the kDc level.
    write(platform::joinPath(platform::joinPath(library, "samples"), "kick.wav"),
          test::waveFile(test::riffChunk("fmt ", test::fmtBody(1, 1, 44100, 2, 16)) +
                         test::riffChunk("data", test::pcm16(std::vector<int>(50, kDc), false))));
    const std::string kitName = u8"Набор.txt";
    write(platform::joinPath(library, kitName), kitHeading() + kitRecord(1, 0, 0, 36, "Kick", "kick.wav"));
    // loadKit expects the folder with its trailing separator.
    ASSERT_EQ(bank_.loadKit(library + test::KitFolder::FilePathSeparator(), kitName), 1);
    const KitSample* s = bank_.sampleFor(36, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 50);
    EXPECT_FLOAT_EQ(s->data[0], kDcValue);
    EXPECT_EQ(bank_.loadedKitName(), kitName);
}

TEST(LinearResampler, RefusesRatiosBeyondFour) {
    struct Case {
        double from;
        double to;
        double step;
    };
    const Case cases[] = {
        {22050, 44100, 0.5},   {176400, 44100, 4.0}, {11025, 44100, 0.25}, {192000, 44100, 0.0},
        {8000, 44100, 0.0},    {0, 44100, 0.0},      {44100, 0, 0.0},      {-44100, 44100, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 44100, 0.0},
        {std::numeric_limits<double>::infinity(), 44100, 0.0},
    };
    for (const Case& c : cases) {
        LinearResampler r;
        r.configure(c.from, c.to);
        EXPECT_EQ(r.step(), c.step) << c.from << " -> " << c.to;
        if (c.step == 0.0) {
            float in[4] = {1, 2, 3, 4};
            float out[16];
            // With a step of 0, convert writes nothing.
            EXPECT_EQ(r.convert(in, out, 4, 16), 0);
        }
    }
}

TEST(LinearResampler, InterpolatesAndRespectsCapacity) {
    const float in[5] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    float out[32];
    for (float& f : out) f = -9.0f;
    LinearResampler up;
    up.configure(1.0, 2.0);
    // From 1 to 2 the step is 0.5: 5 frames give 10 outputs, starting at 0.0 and rising in halves
    // to 4.5, and out[10] is left untouched.
    ASSERT_EQ(up.convert(in, out, 5, 32), 10);
    const float expectedUp[10] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f};
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(out[i], expectedUp[i]);
    EXPECT_EQ(out[10], -9.0f);

    LinearResampler down;
    down.configure(3.0, 2.0);
    ASSERT_EQ(down.convert(in, out, 5, 32), 3);  // positions 0, 1.5, 3
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 2.5f);
    EXPECT_FLOAT_EQ(out[2], 4.0f);

    LinearResampler small;
    small.configure(1.0, 4.0);
    for (float& f : out) f = -9.0f;
    // A 1-to-4 conversion of 5 frames would give 20 outputs; a capacity of 6 stops it at 6.
    EXPECT_EQ(small.convert(in, out, 5, 6), 6);
    EXPECT_EQ(out[6], -9.0f) << "never writes beyond the capacity";
}

// A Voice double that counts calls to stop and answers them with the flag given at construction;
// its other overrides do nothing.
class FakeVoice : public Voice {
public:
    explicit FakeVoice(bool agreesToStop = true) : agreesToStop_(agreesToStop) {}
    void render(float* const*, int32_t) override {}
    void noteOn(int32_t, int32_t) override {}
    bool noteOff() override { return true; }
    bool stop() override {
        ++stopCalls;
        return agreesToStop_;
    }
    int stopCalls = 0;

private:
    bool agreesToStop_;
};

TEST(VoiceGroup, LimitStopsTheOldestMember) {
    GroupNodePool pool;
    VoiceGroup group;
    group.attachPool(&pool);
    group.setLimit(1);
    FakeVoice a;
    FakeVoice b;
    FakeVoice c;
    // add takes a node from the attached pool and returns it.
    GroupNode* na = group.add(&a);
    ASSERT_NE(na, nullptr);
    EXPECT_EQ(group.count(), 1) << "the first member counts";
    GroupNode* nb = group.add(&b);
    // Adding b goes over the limit of 1, so the oldest member, a, is asked to stop; it agrees and
    // stays a member, marked stopping, still counted.
    EXPECT_EQ(a.stopCalls, 1);
    EXPECT_TRUE(na->stopping);
    EXPECT_EQ(group.count(), 2);
    // With a already stopping, adding c asks the oldest member not yet stopping, b.
    group.add(&c);
    EXPECT_EQ(a.stopCalls, 1) << "a stopping member is not asked again";
    EXPECT_EQ(b.stopCalls, 1);
    group.remove(na);
    group.remove(nb);
    EXPECT_EQ(group.count(), 1);
    EXPECT_EQ(group.newest()->voice, &c);
    EXPECT_EQ(group.oldest()->voice, &c);
    // reset hands the remaining node back to the pool, which is full again.
    group.reset();
    EXPECT_EQ(group.count(), 0);
    EXPECT_EQ(pool.freeCount(), GroupNodePool::kNodeCount);
}

TEST(VoiceGroup, RefusingVoiceIsRemovedAndPoolRunsDry) {
    GroupNodePool pool;
    VoiceGroup group;
    group.attachPool(&pool);
    group.setLimit(1);
    FakeVoice stubborn(false);
    FakeVoice next;
    group.add(&stubborn);
    group.add(&next);
    // stubborn refuses to stop, so it is removed from the group at once, leaving only next.
    EXPECT_EQ(stubborn.stopCalls, 1);
    EXPECT_EQ(group.count(), 1);
    EXPECT_EQ(group.oldest()->voice, &next);

    VoiceGroup big;
    big.attachPool(&pool);
    std::vector<FakeVoice> voices(GroupNodePool::kNodeCount);
    int added = 0;
    // add returns null once the pool is empty; the voices that get no node are not counted.
    for (FakeVoice& v : voices) added += big.add(&v) ? 1 : 0;
    EXPECT_EQ(added, GroupNodePool::kNodeCount - 1) << "one node is still held by the other group";
    EXPECT_EQ(pool.take(), nullptr);
}

}  // namespace
}  // namespace plug
