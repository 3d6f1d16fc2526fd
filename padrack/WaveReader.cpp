/*
 * Reads the header of a RIFF WAVE file. readHeader resets the header fields and seen flags, then
 * walks the file's chunks. onChunk sends RIFF, format and data chunks to their readers and passes
 * over the rest. Each reader writes what it finds into the sound file's header and sets its seen
 * flag. A second chunk of a kind already seen ends the walk. Afterwards, a missing RIFF, format or
 * data chunk is refused, and otherwise validateHeader checks the result.
 */
#include "padrack/WaveReader.h"

#include <cstring>
#include <string>

#include "padrack/SoundFile.h"

namespace plug {

bool WaveReader::readHeader() {
    SoundHeader& h = file_.mutableHeader();
    // WAVE data is little-endian, and 8-bit samples are unsigned.
    h.bigEndianData = false;
    h.unsignedBytes = true;
    stream_->setByteSwap(false);
    seenRiff_ = seenFormat_ = seenData_ = false;
    blockAlign_ = 0;
    const int64_t fileSize = stream_->size();
    // An empty file, or one whose size cannot be read, fails before any chunk is read.
    if (fileSize <= 0) return false;
    walkChunks(chunkId("RIFF"), fileSize);
    if (!seenRiff_) return refuse("not a WAVE file");
    if (!seenFormat_) return refuse("no format chunk");
    if (!seenData_) return refuse("no sample data");
    return validateHeader(fileSize);
}

SoundFileHandler::Step WaveReader::onChunk(uint32_t id, uint32_t size, int64_t start, int64_t) {
    if (id == chunkId("RIFF")) return seenRiff_ ? Step::kStop : readRiff();
    if (id == chunkId("fmt ")) return seenFormat_ ? Step::kStop : readFormat(size);
    if (id == chunkId("data")) return seenData_ ? Step::kStop : readData(size, start);
    return Step::kContinue;
}

SoundFileHandler::Step WaveReader::readRiff() {
    uint32_t type = 0;
    // The walk stops unless the RIFF chunk's form type is WAVE, so seenRiff_ stays false and
    // readHeader refuses the file.
    if (!readChunkId(type) || type != chunkId("WAVE")) return Step::kStop;
    seenRiff_ = true;
    return Step::kContinue;
}

SoundFileHandler::Step WaveReader::readFormat(uint32_t size) {
    // The 14 bytes are tag, channels, rate, byte rate and block alignment: 2 + 2 + 4 + 4 + 2.
    if (size < 14) return stop("format chunk too short");
    SoundHeader& h = file_.mutableHeader();
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    if (!stream_->readUInt16(tag) || !stream_->readUInt16(channels) || !stream_->readUInt32(rate) ||
        !stream_->readUInt32(byteRate) || !stream_->readUInt16(blockAlign)) {
        return stop("format chunk too short");
    }
    if (channels == 0 || blockAlign == 0) return stop("no channels");
    uint16_t bits = 0;
    if (tag >= kFormatPcm) {
        if (size < 16 || !stream_->readUInt16(bits)) return stop("format chunk too short");
    } else {
        // Below the PCM tag the sample width is taken from the block alignment. For example, block
        // alignment 4 with 2 channels gives 16 bits.
        bits = static_cast<uint16_t>(blockAlign / channels * 8);
    }
    // The extensible form names its encoding by the first two bytes of a
    // sub-format GUID whose other fourteen are fixed.
    if (tag == kFormatExtensible) {
        static const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        uint16_t extraSize = 0;
        uint16_t validBits = 0;
        uint32_t channelMask = 0;
        uint16_t subFormat = 0;
        uint8_t tail[14];
        // The 40 bytes are the 16 of the PCM form, a 2-byte extra size and at least 22 extra
        // bytes.
        if (size < 40 || !stream_->readUInt16(extraSize) || extraSize < 22 || !stream_->readUInt16(validBits) ||
            !stream_->readUInt32(channelMask) || !stream_->readUInt16(subFormat) || !stream_->readExact(tail, 14)) {
            return stop("extensible format chunk too short");
        }
        if (std::memcmp(tail, kGuidTail, sizeof tail) != 0) return stop("unknown extensible sub-format");
        // The valid bits must fit within the container width read above.
        if (validBits > bits) return stop("damaged extensible format chunk");
        // From here on, the sub-format's tag takes the place of the extensible tag in every check.
        tag = subFormat;
        if (tag == 0) return stop("unknown extensible sub-format");
    }
    if (tag > kFormatPcm && tag != kFormatFloat) return stop("compressed data (format tag " + std::to_string(tag) + ")");
    h.channels = channels;
    h.sampleRate = storableRate(static_cast<double>(rate));
    h.bitsPerSample = bits;
    if (tag == kFormatFloat) {
        if (bits != 32 && bits != 64) return stop(std::to_string(bits) + "-bit float samples");
        h.sampleKind = kSampleKindFloat;
    } else if (bits <= 8) {
        h.sampleKind = kSampleKindByte;
    } else {
        h.sampleKind = kSampleKindInteger;
    }
    // Width is rounded up to whole bytes. For example, 24-bit stereo gives 3 * 2 = 6 and 12-bit
    // mono gives 2, and the result must equal the block alignment.
    const int32_t bytesPerFrame = ((bits + 7) / 8) * channels;
    if (bits == 0) return stop("no sample width");
    if (bytesPerFrame != blockAlign) return stop("block alignment disagrees with the sample width");
    h.bytesPerFrame = bytesPerFrame;
    blockAlign_ = blockAlign;
    seenFormat_ = true;
    return Step::kContinue;
}

// The reason is recorded through refuse, and the walk is told to stop.
SoundFileHandler::Step WaveReader::stop(const std::string& reason) {
    refuse(reason);
    return Step::kStop;
}

SoundFileHandler::Step WaveReader::readData(uint32_t size, int64_t start) {
    if (!seenFormat_) return stop("sample data before the format chunk");
    SoundHeader& h = file_.mutableHeader();
    // Frames are whole blocks, and a partial block at the end is dropped. For example, a
    // 48000-byte chunk with block alignment 6 holds 8000 frames.
    h.frameCount = size / blockAlign_;
    // Samples begin 8 bytes past start, the size of a RIFF chunk's id and length fields.
    h.dataOffset = start + 8;
    seenData_ = true;
    return Step::kContinue;
}

}  // namespace plug
