/*
 * Builds Standard MIDI Files byte by byte and checks what MidiFile::parse and MidiFile::read make
 * of them: header fields, messages with their times in seconds, the tempo count and the length.
 * Small helpers assemble big-endian chunks, tempo meta events and end-of-track markers.
 * formatZeroFile supplies one valid file that the running-status test and the truncation and
 * mutation tests share. Well-formed files are checked for exact times through the tempo map and
 * through a time-code division, and malformed ones must fail with an error naming the reason. The
 * last tests read the bundled demo groove from the source tree and a path that does not exist.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/MidiFile.h"

namespace plug::host {
namespace {

using Bytes = std::vector<uint8_t>;

// Takes the left side by value, so each sum in a chain appends into one buffer and returns it.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Chunk lengths in a MIDI file are big-endian, most significant byte first: big32(6) gives 0, 0,
// 0, 6.
Bytes big32(uint32_t v) {
    return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// A chunk is its four-character id, the payload length as big32, then the payload; a six-byte
// header payload makes a 14-byte chunk.
Bytes chunk(const char* id, const Bytes& payload) {
    return Bytes(id, id + 4) + big32(static_cast<uint32_t>(payload.size())) + payload;
}

// The format goes out as a 16-bit value whose high byte is zero; the track count and the division
// are big-endian 16-bit values.
Bytes header(int format, int tracks, uint16_t division) {
    return chunk("MThd", {0, uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks), uint8_t(division >> 8),
                          uint8_t(division)});
}

// Tempo meta event 0x51 with three data bytes of microseconds per quarter note, so 500000 is 120
// beats a minute and 250000 is 240.
Bytes tempo(uint32_t micros) { return {0xFF, 0x51, 0x03, uint8_t(micros >> 16), uint8_t(micros >> 8), uint8_t(micros)}; }
// Meta event 0x2F with zero length; each caller puts the zero delta in front of it.
const Bytes kEndOfTrack = {0xFF, 0x2F, 0x00};

// Format 0, 96 ticks a quarter at the default 120 beats a minute: a note-on,
// a second one in running status, their note-offs as velocity-0 note-ons, a
// program change and channel pressure (one data byte each).
Bytes formatZeroFile() {
    // Deltas are variable-length quantities of seven bits a byte, a set high bit meaning more
    // bytes follow: 0x30 is 48, and 0x81 0x00 is 1 * 128 + 0 = 128, taking the time from 96 to
    // 224.
    const Bytes events = Bytes{0x00, 0x99, 36, 100} +  // t=0
                         Bytes{0x30, 42, 80} +         // t=48 ticks, running status
                         Bytes{0x30, 36, 0} +          // t=96
                         Bytes{0x81, 0x00, 42, 0} +    // t=224 (delta 128 in two bytes)
                         Bytes{0x00, 0xC9, 5} +        // program change
                         Bytes{0x00, 0xD9, 64} +       // channel pressure
                         Bytes{0x00} + kEndOfTrack;
    return header(0, 1, 96) + chunk("MTrk", events);
}

TEST(MidiFile, ReadsFormatZeroWithRunningStatus) {
    const Bytes file = formatZeroFile();
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(MidiFile::parse(file.data(), file.size(), midi, error)) << error;
    EXPECT_EQ(midi.format, 0);
    EXPECT_EQ(midi.trackCount, 1);
    EXPECT_EQ(midi.ticksPerQuarter, 96);
    // Six channel messages; the end-of-track meta event is not one of them.
    ASSERT_EQ(midi.messages.size(), 6u);
    struct Expected {
        double seconds;
        std::vector<uint8_t> bytes;
    };
    // 96 ticks = half a second at 120 beats a minute.
    const Expected expected[] = {{0.0, {0x99, 36, 100}},  {0.25, {0x99, 42, 80}},  {0.5, {0x99, 36, 0}},
                                 {224 / 192.0, {0x99, 42, 0}}, {224 / 192.0, {0xC9, 5}}, {224 / 192.0, {0xD9, 64}}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(midi.messages[i].seconds, expected[i].seconds, 1e-12);  // exact binary fractions
        ASSERT_EQ(midi.messages[i].size, expected[i].bytes.size());
        // The running-status message comes back with its status byte 0x99 filled in, three bytes
        // in all.
        for (std::size_t b = 0; b < expected[i].bytes.size(); ++b) EXPECT_EQ(midi.messages[i].bytes[b], expected[i].bytes[b]);
    }
    // The length is the time of the last event, the end-of-track at tick 224.
    EXPECT_NEAR(midi.lengthSeconds, 224 / 192.0, 1e-12);
}

TEST(MidiFile, MergesFormatOneTracksThroughTheTempoMap) {
    // Track 1: tempo 120 at 0, 240 from tick 960 (two beats = 1 s), a skipped
    // unknown chunk between the tracks. Track 2: notes at ticks 480, 960,
    // 1440 and 1920. Track 3: one note at 1200 between them.
    const Bytes tempoTrack = Bytes{0x00} + tempo(500000) + Bytes{0x87, 0x40} + tempo(250000) + Bytes{0x00} +
                             kEndOfTrack;
    // The tempo track waits 0x87 0x40 = 7 * 128 + 64 = 960 ticks; here 0x83 0x60 = 3 * 128 + 96 =
    // 480 ticks lie between notes, the second and third in running status and the last a note-off
    // of key 64.
    const Bytes notes = Bytes{0x83, 0x60, 0x90, 60, 100} + Bytes{0x83, 0x60, 62, 100} + Bytes{0x83, 0x60, 64, 100} +
                        Bytes{0x83, 0x60, 0x80, 64, 0} + Bytes{0x00} + kEndOfTrack;
    // 0x89 0x30 is 9 * 128 + 48 = 1200 ticks; status 0x91 puts it on another channel, so its
    // message can be told apart after the merge.
    const Bytes other = Bytes{0x89, 0x30, 0x91, 70, 90} + Bytes{0x00} + kEndOfTrack;
    // The XFIH chunk has an unknown id and must be skipped by its length without counting as a
    // track.
    const Bytes file = header(1, 3, 480) + chunk("MTrk", tempoTrack) + chunk("XFIH", {1, 2, 3}) +
                       chunk("MTrk", notes) + chunk("MTrk", other);
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(MidiFile::parse(file.data(), file.size(), midi, error)) << error;
    EXPECT_EQ(midi.trackCount, 3);
    // Both tempo events count, the one at tick 0 included.
    EXPECT_EQ(midi.tempoChanges, 2);
    EXPECT_DOUBLE_EQ(midi.initialTempoBpm, 120.0);
    // At 480 ticks a quarter and 120 beats a minute, tick 480 is 0.5 s and 960 is 1.0 s; past that
    // a quarter lasts 0.25 s, so 1200 is 1.0 + 240 / 480 * 0.25 = 1.125, 1440 is 1.25 and 1920 is
    // 1.5.
    const double expectedSeconds[] = {0.5, 1.0, 1.125, 1.25, 1.5};
    // Messages of all tracks are merged by time, so the third track's key 70 falls between 62 and
    // 64.
    const uint8_t expectedNotes[] = {60, 62, 70, 64, 64};
    // Tempo meta events are not among the messages.
    ASSERT_EQ(midi.messages.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(midi.messages[i].seconds, expectedSeconds[i], 1e-12);  // exact binary fractions
        EXPECT_EQ(midi.messages[i].bytes[1], expectedNotes[i]);
    }
    EXPECT_EQ(midi.messages[2].bytes[0], 0x91);
    EXPECT_EQ(midi.messages[4].bytes[0], 0x80);
}

TEST(MidiFile, TimeCodeDivisionCountsTicksInSecondsAndIgnoresTempo) {
    // 25 frames a second, 40 ticks a frame: one tick is a millisecond.
    const Bytes events = Bytes{0x00} + tempo(100000) + Bytes{0x87, 0x68, 0x90, 60, 1} + Bytes{0x00} + kEndOfTrack;
    // A division with its top bit set is a time code: the high byte 0xE7 read as a signed byte is
    // -25 frames a second, and the low byte gives 40 ticks a frame.
    const Bytes file = header(0, 1, static_cast<uint16_t>((0xE7 << 8) | 40)) + chunk("MTrk", events);
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(MidiFile::parse(file.data(), file.size(), midi, error)) << error;
    // The delta 0x87 0x68 is 7 * 128 + 104 = 1000 ticks, one second whatever the tempo event says.
    ASSERT_EQ(midi.messages.size(), 1u);
    EXPECT_NEAR(midi.messages[0].seconds, 1.0, 1e-9);  // 1000 ticks of 1 ms, summed in double
    // Under a time-code division the tempo event is not counted either.
    EXPECT_EQ(midi.tempoChanges, 0);
}

TEST(MidiFile, TrackWithoutEndOfTrackEndsWithItsChunk) {
    // The chunk ends after the second note with no end-of-track; that note uses running status,
    // and its delta 0x60 is 96 ticks, half a second at 96 a quarter.
    const Bytes file = header(0, 1, 96) + chunk("MTrk", {0x00, 0x90, 60, 100, 0x60, 60, 0});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(MidiFile::parse(file.data(), file.size(), midi, error)) << error;
    EXPECT_EQ(midi.messages.size(), 2u);
    EXPECT_NEAR(midi.lengthSeconds, 0.5, 1e-12);  // exact binary fraction
}

TEST(MidiFile, RefusesMalformedFilesWithAReason) {
    struct Case {
        const char* what;
        Bytes file;
        const char* messagePart;
    };
    const Bytes okHeader = header(0, 1, 96);
    // Each case must fail with an error containing its text. Several declare more bytes than
    // follow: 50 header bytes where 6 remain, 256 track bytes where 2 remain, a meta event of 0x20
    // bytes with one present. The five-byte delta has four bytes with the continuation bit set,
    // and the time-code byte 0xE0 is -32 as a signed byte.
    const Case cases[] = {
        {"empty", {}, "not a MIDI file"},
        {"wrong magic", chunk("RIFF", {0, 0, 0, 1, 0, 96}), "not a MIDI file"},
        {"short header", chunk("MThd", {0, 0, 0, 1, 0}) + Bytes(10, 0), "bad length"},
        {"header past the end", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 50, 0, 0, 0, 1, 0, 96}, "bad length"},
        {"format 2", header(2, 1, 96) + chunk("MTrk", kEndOfTrack), "format 2"},
        {"format 0 with two tracks", header(0, 2, 96), "declares 2 tracks"},
        {"no tracks", header(1, 0, 96), "declares 0 tracks"},
        {"zero ticks", header(0, 1, 0) + chunk("MTrk", kEndOfTrack), "0 ticks"},
        {"bad time code", header(0, 1, static_cast<uint16_t>((0xE0 << 8) | 40)) + chunk("MTrk", kEndOfTrack),
         "time-code"},
        {"missing track", header(1, 2, 96) + chunk("MTrk", Bytes{0x00} + kEndOfTrack), "1 of 2 tracks"},
        {"track past the end", okHeader + Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0x00, 0x90}, "only 2 remain"},
        {"five-byte delta", okHeader + chunk("MTrk", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}), "delta time"},
        {"delta without event", okHeader + chunk("MTrk", {0x00, 0x90, 60, 1, 0x10}), "event after its delta"},
        {"meta past the end", okHeader + chunk("MTrk", {0x00, 0xFF, 0x01, 0x20, 'a'}), "meta event"},
        {"sysex past the end", okHeader + chunk("MTrk", {0x00, 0xF0, 0x05, 1, 2}), "system-exclusive"},
        {"data byte first", okHeader + chunk("MTrk", {0x00, 60, 100}), "without a status"},
        {"sysex cancels running status", okHeader + chunk("MTrk", {0x00, 0x90, 60, 1, 0x00, 0xF0, 0x01, 0xF7, 0x00, 61, 1}),
         "without a status"},
        {"status as data", okHeader + chunk("MTrk", {0x00, 0x90, 60, 0x90}), "where a data byte belongs"},
        {"truncated message", okHeader + chunk("MTrk", {0x00, 0x90, 60}), "data bytes"},
        {"system common byte", okHeader + chunk("MTrk", {0x00, 0xF2, 0, 0}), "0xF2"},
        {"short tempo", okHeader + chunk("MTrk", {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), "tempo"},
        {"zero tempo", okHeader + chunk("MTrk", Bytes{0x00} + tempo(0)), "tempo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiFile midi;
        std::string error;
        EXPECT_FALSE(MidiFile::parse(c.file.data(), c.file.size(), midi, error));
        EXPECT_NE(error.find(c.messagePart), std::string::npos) << error;
    }
}

TEST(MidiFile, EveryTruncationIsRefusedAndMutationsNeverReadOutside) {
    // Copies of exactly the needed size, so a read past the end is caught by
    // the sanitizer builds.
    const Bytes file = formatZeroFile();
    // Every proper prefix, from empty to one byte short, must be refused with a message; the full
    // file is left out because it is valid.
    for (std::size_t n = 0; n < file.size(); ++n) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        MidiFile midi;
        std::string error;
        EXPECT_FALSE(MidiFile::parse(cut.data(), cut.size(), midi, error)) << n;
        EXPECT_FALSE(error.empty());
    }
    // A fixed seed makes the same 3000 mutations on every run.
    std::mt19937 random(1234);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes mutated = file;
        // Between one and four bytes are overwritten with random values; a position may be hit
        // twice.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
        MidiFile midi;
        std::string error;
        if (MidiFile::parse(mutated.data(), mutated.size(), midi, error)) {
            ++accepted;
            // An accepted file may not yield more messages than it has bytes, nor any negative
            // time.
            EXPECT_LE(midi.messages.size(), mutated.size());
            for (const MidiMessage& m : midi.messages) EXPECT_GE(m.seconds, 0.0);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_GT(accepted, 0);  // some mutations only change values
}

TEST(MidiFile, ReadsTheBundledGroove) {
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(MidiFile::read(std::string(PLUG_SOURCE_DIR) + "/demo/groove.mid", midi, error)) << error;
    EXPECT_EQ(midi.format, 1);
    EXPECT_EQ(midi.trackCount, 2);
    EXPECT_DOUBLE_EQ(midi.initialTempoBpm, 120.0);
    // Eight bars of four beats at 120, the closing hits and their release.
    EXPECT_GT(midi.lengthSeconds, 16.0);
    EXPECT_LT(midi.lengthSeconds, 17.0);
    int noteOns = 0;
    for (const MidiMessage& m : midi.messages) {
        // Every message of the demo file is on channel 10, whose low nibble is 9; note-ons with
        // velocity 0 act as note-offs and are left out of the count.
        EXPECT_EQ(m.bytes[0] & 0x0F, 9);  // drum channel
        if ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0) ++noteOns;
    }
    EXPECT_GT(noteOns, 100);
}

TEST(MidiFile, ReadReportsAMissingFile) {
    MidiFile midi;
    std::string error;
    EXPECT_FALSE(MidiFile::read("no/such/file.mid", midi, error));
    // The error names the path that could not be read.
    EXPECT_NE(error.find("no/such/file.mid"), std::string::npos);
}

}  // namespace
}  // namespace plug::host
