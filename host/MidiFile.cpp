/*
 * Parses a Standard MIDI file of format 0 or 1 into channel messages timed in seconds. TrackParser
 * reads one MTrk chunk into entries at absolute ticks (channel messages, tempo changes, an end
 * marker), skipping system-exclusive and other meta events. MidiFile::parse checks the header and
 * time division, walks the chunks, merges all tracks' entries by tick with a stable sort, and
 * converts ticks to seconds, restarting the conversion at each tempo change. Both the per-track
 * and the merged entry counts are held to kMaxMessages, and tempo and end entries count toward it.
 */
#include "host/MidiFile.h"

#include <algorithm>

#include "host/Commands.h"

namespace plug::host {

namespace {

// Used until the first tempo event, and for the whole file when it has none.
constexpr uint32_t kDefaultMicrosPerQuarter = 500000;  // 120 beats a minute

enum class EntryKind : uint8_t { Message, Tempo, End };

// One event of a track with its absolute tick time.
struct TrackEntry {
    // `size` and `bytes` are meaningful only for a Message entry, `microsPerQuarter` only for a
    // Tempo entry.
    uint64_t tick;
    EntryKind kind;
    uint8_t size;
    uint8_t bytes[3];
    uint32_t microsPerQuarter;
};

// Big-endian reads; the caller must make sure four (or two) bytes are left.
uint32_t readBig32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t readBig16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Reads one track chunk's events; `number` counts from 1 for messages.
class TrackParser {
public:
    // Keeps references: `data` and `out` must outlive the parser. Byte offsets in its errors count
    // from the start of the chunk's data, not of the file.
    TrackParser(const uint8_t* data, std::size_t size, int number, std::vector<TrackEntry>& out)
        : data_(data), size_(size), number_(number), out_(out) {}

    // Returns at the first end-of-track event, so any bytes after it in the chunk are ignored.
    bool parse(std::string& error) {
        uint64_t tick = 0;
        uint8_t running = 0;
        while (pos_ < size_) {
            uint32_t delta = 0;
            if (!readVariableLength(delta)) return failAt("a delta time", error);
            tick += delta;
            if (pos_ >= size_) return failAt("an event after its delta time", error);
            const std::size_t eventStart = pos_;
            const uint8_t first = data_[pos_];
            if (first == 0xFF) {
                ++pos_;
                if (pos_ >= size_) return failAt("a meta event type", error);
                const uint8_t type = data_[pos_++];
                uint32_t length = 0;
                // Comparing with the bytes left, rather than adding `length` to `pos_`, keeps a
                // huge length from overflowing the position.
                if (!readVariableLength(length) || length > size_ - pos_) return failAt("a meta event", error);
                const uint8_t* payload = data_ + pos_;
                pos_ += length;
                running = 0;  // meta events cancel running status
                if (type == 0x51) {
                    // A tempo needs exactly three payload bytes read as a 24-bit big-endian
                    // microsecond count; any other length becomes 0 and is refused below.
                    const uint32_t micros = length == 3 ? (uint32_t(payload[0]) << 16) |
                                                              (uint32_t(payload[1]) << 8) | uint32_t(payload[2])
                                                        : 0;
                    if (micros == 0) {
                        error = position(eventStart) + ": tempo event without a valid tempo";
                        return false;
                    }
                    if (!add({tick, EntryKind::Tempo, 0, {0, 0, 0}, micros}, error)) return false;
                } else if (type == 0x2F) {
                    return add({tick, EntryKind::End, 0, {0, 0, 0}, 0}, error);
                }
                continue;
            }
            // System-exclusive data is skipped whole; it produces no entry but, like a meta event,
            // ends running status.
            if (first == 0xF0 || first == 0xF7) {
                ++pos_;
                uint32_t length = 0;
                if (!readVariableLength(length) || length > size_ - pos_) {
                    return failAt("a system-exclusive event", error);
                }
                pos_ += length;
                running = 0;
                continue;
            }
            // 0xF0, 0xF7 and 0xFF were handled above, so this refuses the bytes 0xF1 to 0xFE.
            if (first > 0xF0) {
                error = position(eventStart) + ": system message byte 0x" + hex(first) + " is not allowed in a file";
                return false;
            }
            // Running status: a data byte where a status belongs reuses the last status. For
            // example, 0x90 0x3C 0x64 followed by 0x40 0x00 gives two three-byte messages, the
            // second {0x90, 0x40, 0x00}.
            uint8_t status = running;
            if (first & 0x80) {
                status = first;
                ++pos_;
            } else if (status == 0) {
                error = position(eventStart) + ": data byte without a status (no running status in effect)";
                return false;
            }
            running = status;
            const uint8_t kind = status & 0xF0;
            // Program change (0xC0) and channel pressure (0xD0) carry one data byte, and every
            // other channel message carries two; `size` counts the status byte too.
            const uint8_t dataCount = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
            if (size_ - pos_ < dataCount) return failAt("the data bytes of a channel message", error);
            TrackEntry entry{tick, EntryKind::Message, static_cast<uint8_t>(dataCount + 1), {status, 0, 0}, 0};
            for (uint8_t i = 0; i < dataCount; ++i) {
                const uint8_t b = data_[pos_++];
                if (b & 0x80) {
                    // `pos_` has already moved past the offending byte, so the position names the
                    // byte itself.
                    error = position(pos_ - 1) + ": status byte 0x" + hex(b) + " where a data byte belongs";
                    return false;
                }
                entry.bytes[1 + i] = b;
            }
            if (!add(entry, error)) return false;
        }
        // A track that ends without its end-of-track event ends with its chunk.
        return add({tick, EntryKind::End, 0, {0, 0, 0}, 0}, error);
    }

private:
    // Variable-length quantities have at most four bytes (28 bits).
    bool readVariableLength(uint32_t& value) {
        // Seven bits per byte, most significant first: 0x81 0x00 gives 128. A fourth byte that
        // still has its high bit set, or the end of the chunk, fails the read.
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= size_) return false;
            const uint8_t b = data_[pos_++];
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }

    bool add(const TrackEntry& entry, std::string& error) {
        // This limit is per track only; MidiFile::parse checks the merged total.
        if (out_.size() >= MidiFile::kMaxMessages) {
            error = "more than " + std::to_string(MidiFile::kMaxMessages) + " events";
            return false;
        }
        out_.push_back(entry);
        return true;
    }

    bool failAt(const char* what, std::string& error) {
        // The position is where reading stopped, which can be past the start of the broken event.
        error = position(pos_) + ": truncated or malformed " + what;
        return false;
    }

    std::string position(std::size_t at) const {
        return "track " + std::to_string(number_) + " byte " + std::to_string(at);
    }

    static std::string hex(uint8_t b) {
        const char digits[] = "0123456789ABCDEF";
        // Two uppercase hex digits, high nibble first.
        return std::string{digits[b >> 4], digits[b & 15]};
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    int number_;
    std::vector<TrackEntry>& out_;
};

}  // namespace

bool MidiFile::parse(const uint8_t* data, std::size_t size, MidiFile& out, std::string& error) {
    // Resetting first means a failed parse leaves `out` at its defaults rather than half filled.
    out = MidiFile();
    // Fourteen bytes hold the 8-byte chunk header and the three 16-bit header fields read below.
    if (!data || size < 14 || readBig32(data) != 0x4D546864) {  // "MThd"
        error = "not a MIDI file (no MThd header)";
        return false;
    }
    if (size > kMaxFileBytes) {
        error = "MIDI file larger than " + std::to_string(kMaxFileBytes >> 20) + " MB";
        return false;
    }
    const uint32_t headerLength = readBig32(data + 4);
    // `size` is at least 14 here, so `size - 8` cannot wrap; a header longer than 6 bytes is
    // allowed and its extra bytes are skipped when the chunks are walked.
    if (headerLength < 6 || headerLength > size - 8) {
        error = "MIDI header has a bad length";
        return false;
    }
    const int format = readBig16(data + 8);
    const int declaredTracks = readBig16(data + 10);
    const uint16_t division = readBig16(data + 12);
    if (format > 1) {
        error = "MIDI format " + std::to_string(format) + " is not supported (only 0 and 1)";
        return false;
    }
    if (declaredTracks == 0 || (format == 0 && declaredTracks != 1)) {
        error = "MIDI format " + std::to_string(format) + " file declares " + std::to_string(declaredTracks) +
                " tracks";
        return false;
    }
    if (division & 0x8000) {
        // The high byte is the frame rate as a negative 8-bit value, so 0xE7 gives 25; the value
        // 29 stands for 30000/1001 frames a second. At 25 frames with 40 ticks a frame, a tick
        // lasts 1/1000 s.
        const int framesPerSecond = -static_cast<int8_t>(division >> 8);
        const int ticksPerFrame = division & 0xFF;
        if ((framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30) ||
            ticksPerFrame == 0) {
            error = "MIDI time-code division is invalid";
            return false;
        }
        const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
        out.secondsPerTick = 1.0 / (rate * ticksPerFrame);
    } else {
        if (division == 0) {
            error = "MIDI file has 0 ticks a quarter note";
            return false;
        }
        // Later code tells the two kinds of division apart by whether ticksPerQuarter is positive.
        out.ticksPerQuarter = division;
    }
    out.format = format;

    std::vector<TrackEntry> entries;
    std::size_t pos = 8 + headerLength;
    int tracks = 0;
    // Only MTrk chunks count toward the declared tracks; other chunks are skipped but must still
    // fit inside the file.
    while (tracks < declaredTracks) {
        // `pos` never exceeds `size`, because every chunk length was checked against the bytes
        // left, so this subtraction cannot wrap.
        if (size - pos < 8) {
            error = "MIDI file ends after " + std::to_string(tracks) + " of " + std::to_string(declaredTracks) +
                    " tracks";
            return false;
        }
        const uint32_t id = readBig32(data + pos);
        const uint32_t length = readBig32(data + pos + 4);
        pos += 8;
        if (length > size - pos) {
            error = "MIDI chunk at byte " + std::to_string(pos - 8) + " declares " + std::to_string(length) +
                    " bytes but only " + std::to_string(size - pos) + " remain";
            return false;
        }
        if (id == 0x4D54726B) {  // "MTrk"; other chunk kinds are skipped
            ++tracks;
            std::vector<TrackEntry> trackEntries;
            TrackParser parser(data + pos, length, tracks, trackEntries);
            if (!parser.parse(error)) return false;
            if (entries.size() + trackEntries.size() > kMaxMessages) {
                error = "more than " + std::to_string(kMaxMessages) + " events";
                return false;
            }
            entries.insert(entries.end(), trackEntries.begin(), trackEntries.end());
        }
        pos += length;
    }
    out.trackCount = tracks;

    // Merge the tracks; ties keep track order, so a tempo change in the first
    // track applies to messages at the same tick in later ones.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TrackEntry& a, const TrackEntry& b) { return a.tick < b.tick; });
    // The tempo map: `secondsAt` counts from the last tempo change (its tick and time) at the
    // tempo it set.
    uint32_t microsPerQuarter = kDefaultMicrosPerQuarter;
    uint64_t anchorTick = 0;
    double anchorSeconds = 0.0;
    // The sort keeps ticks ascending, so `tick - anchorTick` cannot wrap. At 480 ticks a quarter
    // and 500000 microseconds a quarter, tick 960 is 1.0 s.
    auto secondsAt = [&](uint64_t tick) {
        const double perTick = out.ticksPerQuarter > 0
                                   ? microsPerQuarter * 1e-6 / out.ticksPerQuarter
                                   : out.secondsPerTick;
        return anchorSeconds + static_cast<double>(tick - anchorTick) * perTick;
    };
    std::size_t messageCount = 0;
    for (const TrackEntry& e : entries) messageCount += e.kind == EntryKind::Message ? 1 : 0;
    out.messages.reserve(messageCount);
    for (const TrackEntry& e : entries) {
        const double seconds = secondsAt(e.tick);
        // End entries count too, so a track's end-of-track event can make the file longer than its
        // last message.
        out.lengthSeconds = std::max(out.lengthSeconds, seconds);
        if (e.kind == EntryKind::Tempo) {
            if (out.ticksPerQuarter == 0) continue;  // time-code files ignore tempo
            anchorSeconds = seconds;
            anchorTick = e.tick;
            microsPerQuarter = e.microsPerQuarter;
            // Only a tempo at tick 0 sets the initial tempo: 500000 microseconds gives 60e6 /
            // 500000 = 120 beats a minute. tempoChanges also counts that first one.
            if (e.tick == 0) out.initialTempoBpm = 60e6 / microsPerQuarter;
            ++out.tempoChanges;
        } else if (e.kind == EntryKind::Message) {
            MidiMessage m;
            m.seconds = seconds;
            m.size = e.size;
            // All three bytes are copied; for a two-byte message the third one is the zero the
            // entry was built with.
            std::copy(e.bytes, e.bytes + 3, m.bytes);
            out.messages.push_back(m);
        }
    }
    return true;
}

bool MidiFile::read(const std::string& path, MidiFile& out, std::string& error) {
    std::vector<uint8_t> bytes;
    // Reading is held to the same byte limit that parse enforces.
    if (!readFileBytes(path, bytes, error, kMaxFileBytes)) return false;
    if (!parse(bytes.data(), bytes.size(), out, error)) {
        // Only parse errors get the path put before them; errors from readFileBytes are passed on
        // as they are.
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace plug::host
