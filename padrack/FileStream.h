// A file opened through the C library with byte-order-aware integer reads; its
// UTF-8 path opens through the platform, so any name works on Windows too.
// Load-time only: never used on the audio thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "padrack/FilePath.h"

namespace plug {

class FileStream {
public:
    enum Mode : int { kRead = 1, kWrite = 2 };

    explicit FileStream(const FilePath& path);
    ~FileStream();

    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Bit 0 asks for reading, bit 1 for writing. Without writing only an
    // existing regular file opens (never a folder, device, FIFO or socket, and
    // the open never waits); with writing the file is opened or created and
    // its content kept.
    bool open(int mode);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    // Origin 0 counts from the start, 1 from the current position, 2 from the
    // end. Answers the new position, or -1.
    int64_t seek(int64_t offset, int origin);
    int64_t tell();
    void rewind();
    // Size in bytes, or -1 when it cannot be told.
    int64_t size();

    // Bytes read; 0 at the end of the file or on an error.
    int32_t read(void* buffer, int32_t count);
    bool readExact(void* buffer, int32_t count);

    // Big-endian when byte swapping is set, little-endian otherwise.
    bool readUInt16(uint16_t& value);
    bool readInt16(int16_t& value);
    bool readUInt32(uint32_t& value);
    bool readInt32(int32_t& value);

    void setByteSwap(bool on) { byteSwap_ = on; }
    bool byteSwap() const { return byteSwap_; }

    int lastError() const { return lastError_; }
    const FilePath& path() const { return path_; }

private:
    void recordError();

    FilePath path_;
    std::FILE* handle_ = nullptr;
    int lastError_ = 0;
    bool byteSwap_ = false;
};

}  // namespace plug
