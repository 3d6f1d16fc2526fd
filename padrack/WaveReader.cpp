#include "padrack/WaveReader.h"

#include "padrack/SoundFile.h"

namespace plug {

bool WaveReader::readHeader() {
    SoundHeader& h = file_.mutableHeader();
    h.bigEndianData = false;
    stream_->setByteSwap(false);
    seenRiff_ = seenFormat_ = seenData_ = false;
    blockAlign_ = 0;
    const int64_t fileSize = stream_->size();
    if (fileSize <= 0) return false;
    walkChunks(chunkId("RIFF"), fileSize);
    return seenRiff_ && seenFormat_ && seenData_ && validateHeader(fileSize);
}

SoundFileHandler::Step WaveReader::onChunk(uint32_t id, uint32_t size, int64_t start, int64_t) {
    if (id == chunkId("RIFF")) return seenRiff_ ? Step::kStop : readRiff();
    if (id == chunkId("fmt ")) return seenFormat_ ? Step::kStop : readFormat(size);
    if (id == chunkId("data")) return seenData_ ? Step::kStop : readData(size, start);
    return Step::kContinue;
}

SoundFileHandler::Step WaveReader::readRiff() {
    uint32_t type = 0;
    if (!readChunkId(type) || type != chunkId("WAVE")) return Step::kStop;
    seenRiff_ = true;
    return Step::kContinue;
}

SoundFileHandler::Step WaveReader::readFormat(uint32_t size) {
    if (size < 14) return Step::kStop;
    SoundHeader& h = file_.mutableHeader();
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    if (!stream_->readUInt16(tag) || !stream_->readUInt16(channels) || !stream_->readUInt32(rate) ||
        !stream_->readUInt32(byteRate) || !stream_->readUInt16(blockAlign)) {
        return Step::kStop;
    }
    // Compressed formats (ADPCM, mu-law, the extensible tag, ...) are not read.
    if (tag > kFormatPcm && tag != kFormatFloat) return Step::kStop;
    if (channels == 0 || blockAlign == 0) return Step::kStop;
    uint16_t bits = 0;
    if (tag >= kFormatPcm) {
        if (size < 16 || !stream_->readUInt16(bits)) return Step::kStop;
    } else {
        bits = static_cast<uint16_t>(blockAlign / channels * 8);
    }
    h.channels = channels;
    h.sampleRate = storableRate(static_cast<double>(rate));
    h.bitsPerSample = bits;
    if (bits <= 8) {
        h.sampleKind = kSampleKindByte;
    } else if (bits == 32 && tag == kFormatFloat) {
        h.sampleKind = kSampleKindFloat;
    } else {
        h.sampleKind = kSampleKindInteger;
    }
    // Only 32-bit floats are read; 64-bit float data is refused.
    if (tag == kFormatFloat && bits != 32) return Step::kStop;
    const int32_t bytesPerFrame = ((bits + 7) / 8) * channels;
    if (bits == 0 || bytesPerFrame != blockAlign) return Step::kStop;
    h.bytesPerFrame = bytesPerFrame;
    blockAlign_ = blockAlign;
    seenFormat_ = true;
    return Step::kContinue;
}

SoundFileHandler::Step WaveReader::readData(uint32_t size, int64_t start) {
    if (!seenFormat_) return Step::kStop;
    SoundHeader& h = file_.mutableHeader();
    h.frameCount = size / blockAlign_;
    h.dataOffset = start + 8;
    seenData_ = true;
    return Step::kContinue;
}

}  // namespace plug
