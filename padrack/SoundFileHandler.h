// Base of the container readers: owns the stream of an open file and walks
// the chunks of IFF-style containers (AIFF and RIFF).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "padrack/FileStream.h"

namespace plug {

class SoundFile;

class SoundFileHandler {
public:
    explicit SoundFileHandler(SoundFile& file);
    virtual ~SoundFileHandler();

    SoundFileHandler(const SoundFileHandler&) = delete;
    SoundFileHandler& operator=(const SoundFileHandler&) = delete;

    // Opens a fresh stream on the file's path and parses the header.
    virtual bool openForReading(int mode);
    virtual void close();
    virtual bool readHeader() = 0;

    FileStream* stream() { return stream_.get(); }

    // Four-character code with the first character in the top byte.
    static uint32_t chunkId(const char (&c)[5]);

protected:
    enum class Step { kContinue, kStop };

    // Visits the chunks from offset 0 until a handler stops, a read fails or
    // the end of the file is reached. The first chunk must be `containerId`
    // and is taken to be 4 bytes long (its form type); every other chunk is
    // followed by its size rounded up to an even number. Offsets are 64-bit
    // and every step moves forward, so the walk always ends.
    void walkChunks(uint32_t containerId, int64_t fileSize);
    virtual Step onChunk(uint32_t id, uint32_t size, int64_t start, int64_t fileSize) = 0;

    bool readChunkId(uint32_t& id);

    // Refuses layouts that cannot be read: no channels, integers wider than
    // 32 bits, floats other than 32 or 64 bits, frames wider than
    // SoundFile::kMaxBytesPerFrame, rates that are not positive and finite,
    // and more than SoundFile::kMaxFrames frames. Sample data claimed beyond
    // the end of the file is cut to the whole frames the file holds.
    bool validateHeader(int64_t fileSize);
    // Gives the file its reason and answers false.
    bool refuse(const std::string& reason);

    SoundFile& file_;
    std::unique_ptr<FileStream> stream_;
};

// Stores a sample rate read from a header, or 0 when it is not a positive,
// finite value that fits a float (0 makes validateHeader refuse the file).
float storableRate(double rate);

}  // namespace plug
