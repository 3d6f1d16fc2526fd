/*
 * Holds the machinery shared by the container readers. It opens a fresh stream and calls the
 * subclass's readHeader, reads four-character chunk ids, and walks IFF-style chunks, handing each
 * to onChunk. It also checks the parsed header against what SoundFile can read. Refusals go to the
 * owning SoundFile, which keeps only the first.
 */
#include "padrack/SoundFileHandler.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <string>

#include "padrack/SoundFile.h"

namespace plug {

SoundFileHandler::SoundFileHandler(SoundFile& file) : file_(file) {}

SoundFileHandler::~SoundFileHandler() = default;

uint32_t SoundFileHandler::chunkId(const char (&c)[5]) {
    // Each character goes through uint8_t, so a byte above 127 does not sign-extend into the
    // higher bits.
    return (uint32_t{static_cast<uint8_t>(c[0])} << 24) | (uint32_t{static_cast<uint8_t>(c[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(c[2])} << 8) | uint32_t{static_cast<uint8_t>(c[3])};
}

bool SoundFileHandler::openForReading(int mode) {
    stream_.reset(new (std::nothrow) FileStream(file_.path()));
    if (!stream_) return false;
    // An empty file is refused before any parsing. On failure the stream is released, so stream()
    // is null afterwards.
    if (!stream_->open(mode) || stream_->size() <= 0) {
        stream_.reset();
        return false;
    }
    // Cleared before parsing, so a header that names no frames leaves 0 rather than the count from
    // an earlier open.
    file_.mutableHeader().frameCount = 0;
    if (!readHeader()) {
        stream_.reset();
        return false;
    }
    return true;
}

void SoundFileHandler::close() {
    if (stream_) stream_->close();
}

bool SoundFileHandler::readChunkId(uint32_t& id) {
    uint8_t b[4];
    if (!stream_->readExact(b, 4)) return false;
    // Assembled first byte highest, the same order as chunkId, whatever byte swapping the stream
    // is set to.
    id = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
    return true;
}

void SoundFileHandler::walkChunks(uint32_t containerId, int64_t fileSize) {
    int64_t offset = 0;
    // The walk stops once fewer than 8 bytes remain for a chunk header.
    while (offset + 8 <= fileSize) {
        if (stream_->seek(offset, 0) != offset) return;
        uint32_t id = 0;
        uint32_t size = 0;
        if (!readChunkId(id) || !stream_->readUInt32(size)) return;
        if (offset == 0 && id != containerId) return;
        if (onChunk(id, size, offset, fileSize) == Step::kStop) return;
        const int64_t body = offset == 0 ? 4 : int64_t{size};
        // The container chunk's body counts as 4, so the next chunk starts at 12. A chunk at 12
        // with size 17 is padded to 18, putting the next chunk at 38.
        offset += 8 + body + (body & 1);
    }
}

bool SoundFileHandler::validateHeader(int64_t fileSize) {
    SoundHeader& h = file_.mutableHeader();
    if (h.channels < 1) return refuse("no channels");
    if (h.bitsPerSample < 1 || h.bitsPerSample > 64) return refuse("unsupported sample width");
    // Bits are rounded up to whole bytes: 20 bits take 3 bytes and 12 bits take 2.
    const int64_t bytesPerSample = (h.bitsPerSample + 7) / 8;
    // Integers of up to 4 bytes; floats of 4 or 8.
    const bool readable = h.sampleKind == kSampleKindFloat ? (bytesPerSample == 4 || bytesPerSample == 8)
                                                           : bytesPerSample <= 4;
    if (!readable) return refuse(std::to_string(h.bitsPerSample) + "-bit " +
                                 (h.sampleKind == kSampleKindFloat ? "float" : "integer") + " samples");
    const int64_t bytesPerFrame = bytesPerSample * h.channels;
    // For example, 8 channels × 8 bytes = 64 is accepted, while 9 × 8 = 72 is refused.
    if (bytesPerFrame > SoundFile::kMaxBytesPerFrame) return refuse("too many channels");
    h.bytesPerFrame = static_cast<int32_t>(bytesPerFrame);
    // The negated comparison also catches NaN.
    if (!(h.sampleRate > 0.0f) || !std::isfinite(h.sampleRate)) return refuse("no usable sample rate");
    if (h.frameCount < 0 || h.dataOffset < 0 || h.dataOffset > fileSize) return refuse("damaged header");
    // A header that claims more frames than the file holds (a recording cut
    // short, a writer that never came back to fill in the size) keeps the
    // whole frames that are there.
    const int64_t present = (fileSize - h.dataOffset) / bytesPerFrame;
    if (h.frameCount > present) {
        h.claimedFrames = h.frameCount;
        h.frameCount = present;
    }
    // Checked after trimming, so a huge claim on a short file is judged by the frames actually
    // there.
    if (h.frameCount > SoundFile::kMaxFrames) return refuse("longer than 2^28 frames");
    return true;
}

bool SoundFileHandler::refuse(const std::string& reason) {
    file_.refuse(reason);
    return false;
}

float storableRate(double rate) {
    // The negated comparisons send NaN to 0, along with infinity and anything above FLT_MAX.
    if (!(rate > 0.0) || !(rate <= static_cast<double>(FLT_MAX))) return 0.0f;
    return static_cast<float>(rate);
}

}  // namespace plug
