/*
 * Parses the chunk structure of AIFF and AIFF-C files into the SoundFile header. readHeader sets
 * big-endian signed-integer defaults, then walkChunks hands each chunk to onChunk, which
 * dispatches on its id. The FORM type decides whether the common chunk carries a compression id.
 * The common chunk fills channels, frames, bits and rate. An application chunk can mark 32-bit
 * data as floats, before or after the common chunk. The sound-data chunk fixes where samples
 * begin, and the header is accepted only when all three required chunks were seen.
 */
#include "padrack/AiffReader.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "padrack/SoundFile.h"

namespace plug {

double extendedToDouble(const uint8_t bytes[10]) {
    // The top bit of byte 0 is the sign and is applied last. The 15-bit exponent has a bias of
    // 16383.
    const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    const uint32_t upper = (uint32_t{bytes[2]} << 24) | (uint32_t{bytes[3]} << 16) | (uint32_t{bytes[4]} << 8) |
                           uint32_t{bytes[5]};
    const uint32_t lower = (uint32_t{bytes[6]} << 24) | (uint32_t{bytes[7]} << 16) | (uint32_t{bytes[8]} << 8) |
                           uint32_t{bytes[9]};
    double value = 0.0;
    if (exponent == 0 && upper == 0 && lower == 0) {
        value = 0.0;
    } else if (exponent == 0x7FFF) {
        value = HUGE_VAL;
    } else {
        // The two mantissa halves are scaled so the integer bit sits at 2^0. For example, exponent
        // 16398 with upper half 2890137600 and lower half 0 gives 2890137600 × 2^-16 = 44100.
        value = std::ldexp(static_cast<double>(upper), exponent - 16383 - 31) +
                std::ldexp(static_cast<double>(lower), exponent - 16383 - 63);
    }
    // An all-zero value with the sign bit set comes out as -0.0.
    return (bytes[0] & 0x80) ? -value : value;
}

bool AiffReader::readHeader() {
    SoundHeader& h = file_.mutableHeader();
    h.bigEndianData = true;
    h.unsignedBytes = false;
    h.sampleKind = kSampleKindInteger;
    stream_->setByteSwap(true);
    // Flags are cleared so a second readHeader call starts afresh.
    seenForm_ = seenCommon_ = seenSoundData_ = compressed_ = floatMark_ = false;
    const int64_t fileSize = stream_->size();
    if (fileSize <= 0) return false;
    walkChunks(chunkId("FORM"), fileSize);
    if (!seenForm_) return refuse("not an AIFF file");
    if (!seenCommon_) return refuse("no common chunk");
    if (!seenSoundData_) return refuse("no sample data");
    return validateHeader(fileSize);
}

SoundFileHandler::Step AiffReader::onChunk(uint32_t id, uint32_t size, int64_t start, int64_t fileSize) {
    // A second FORM, COMM or SSND chunk ends the walk. Application chunks may repeat, and unknown
    // ids are passed over.
    if (id == chunkId("FORM")) return seenForm_ ? Step::kStop : readForm();
    if (id == chunkId("COMM")) return seenCommon_ ? Step::kStop : readCommon(size);
    if (id == chunkId("APPL")) return readApplication(size);
    if (id == chunkId("SSND")) return seenSoundData_ ? Step::kStop : readSoundData(size, start, fileSize);
    return Step::kContinue;
}

SoundFileHandler::Step AiffReader::readForm() {
    uint32_t type = 0;
    if (!readChunkId(type)) return Step::kStop;
    // Only the AIFF and AIFC form types continue; any other ends the walk and leads to the "not an
    // AIFF file" refusal.
    if (type != chunkId("AIFF") && type != chunkId("AIFC")) return Step::kStop;
    compressed_ = type == chunkId("AIFC");
    seenForm_ = true;
    return Step::kContinue;
}

SoundFileHandler::Step AiffReader::readCommon(uint32_t size) {
    // channels, frames, bits and the 10-byte rate; AIFF-C adds the compression type.
    if (size < 18 || (compressed_ && size < 22)) return Step::kStop;
    SoundHeader& h = file_.mutableHeader();
    int16_t channels = 0;
    uint32_t frames = 0;
    int16_t bits = 0;
    uint8_t rate[10];
    if (!stream_->readInt16(channels) || !stream_->readUInt32(frames) || !stream_->readInt16(bits) ||
        !stream_->readExact(rate, 10)) {
        return Step::kStop;
    }
    h.channels = channels;
    h.frameCount = frames;
    h.bitsPerSample = bits;
    // Stored through storableRate.
    h.sampleRate = storableRate(extendedToDouble(rate));
    if (compressed_) {
        uint32_t compression = 0;
        if (!readChunkId(compression)) return Step::kStop;
        if (compression == chunkId("fl32") || compression == chunkId("FL32")) {
            h.bitsPerSample = 32;
            h.sampleKind = kSampleKindFloat;
        } else if (compression == chunkId("fl64") || compression == chunkId("FL64")) {
            h.bitsPerSample = 64;
            h.sampleKind = kSampleKindFloat;
        } else if (compression == chunkId("sowt")) {
            // Uncompressed integers stored little-endian.
            h.bigEndianData = false;
        } else if (compression != chunkId("NONE") && compression != chunkId("twos")) {
            std::fprintf(stderr, "%s(%d) : %s\n", "aaiffhandler", 661, "Check for compression not implemented");
            char name[5] = {static_cast<char>(compression >> 24), static_cast<char>(compression >> 16),
                            static_cast<char>(compression >> 8), static_cast<char>(compression), '\0'};
            for (char& c : name) {
                // Bytes outside printable ASCII are shown as '?' in the refusal message.
                if (c != '\0' && (c < ' ' || c > '~')) c = '?';
            }
            refuse(std::string("compressed data (") + name + ")");
            return Step::kStop;
        }
    }
    if (h.sampleKind != kSampleKindFloat && h.bitsPerSample >= 1 && h.bitsPerSample <= 8) {
        h.sampleKind = kSampleKindByte;
    }
    // Bytes per sample round up. For example, 12 bits in 2 channels give 2 × 2 = 4 bytes a frame.
    if (h.bitsPerSample > 0 && h.channels > 0) h.bytesPerFrame = ((h.bitsPerSample + 7) / 8) * h.channels;
    // Covers an application chunk seen before the common chunk; readApplication covers the reverse
    // order.
    if (floatMark_ && h.bitsPerSample == 32) h.sampleKind = kSampleKindFloat;
    seenCommon_ = true;
    return Step::kContinue;
}

SoundFileHandler::Step AiffReader::readApplication(uint32_t size) {
    uint32_t signature = 0;
    if (size < 4 || !readChunkId(signature)) return Step::kContinue;
    if (signature == chunkId("CZal") || signature == chunkId("Czal")) {
        floatMark_ = true;
        if (seenCommon_ && file_.mutableHeader().bitsPerSample == 32) {
            file_.mutableHeader().sampleKind = kSampleKindFloat;
        }
    }
    return Step::kContinue;
}

SoundFileHandler::Step AiffReader::readSoundData(uint32_t size, int64_t start, int64_t fileSize) {
    uint32_t offset = 0;
    // The chunk must hold at least its offset and block-size fields.
    if (size < 8 || !stream_->readUInt32(offset)) return Step::kStop;
    // An offset field beyond the file is taken as 0: the data starts right after the header fields.
    const int64_t skip = int64_t{offset} > fileSize ? 0 : int64_t{offset};
    // For example, start 40 with offset 0 puts the data at byte 56.
    file_.mutableHeader().dataOffset = start + 16 + skip;
    seenSoundData_ = true;
    return Step::kContinue;
}

}  // namespace plug
