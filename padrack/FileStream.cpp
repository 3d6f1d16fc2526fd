/*
 * Wraps a C library FILE handle for one path. open picks the mode; seek, tell and size answer
 * 64-bit positions or -1; the integer reads assemble bytes in the order set by setByteSwap. Each
 * failure stores an errno value in lastError_, or kRefused when the request never reached the
 * library.
 */
#include "padrack/FileStream.h"

#include <cerrno>
#include <climits>

#include "platform/FileSystem.h"

namespace plug {

namespace {
// Stand-in error code for requests refused before reaching the C library.
constexpr int kRefused = EINVAL;
}  // namespace

FileStream::FileStream(const FilePath& path) : path_(path) {}

FileStream::~FileStream() { close(); }

void FileStream::recordError() { lastError_ = errno != 0 ? errno : kRefused; }

bool FileStream::open(int mode) {
    // Reopening closes any earlier handle first, so one object never holds two.
    close();
    if (path_.empty() || (mode & (kRead | kWrite)) == 0) {
        lastError_ = kRefused;
        return false;
    }
    // errno is cleared first so recordError can tell a library failure that set a code from one
    // that set none.
    errno = 0;
    if (mode & kWrite) {
        // "r+b" keeps an existing file's bytes; "w+b", which creates the file, is tried only when
        // that open fails.
        handle_ = platform::openFile(path_.text(), "r+b");
        if (!handle_) handle_ = platform::openFile(path_.text(), "w+b");
    } else {
        // Reading takes regular files only: a FIFO or a device would block or never end.
        handle_ = platform::openRegularFileForReading(path_.text());
    }
    if (!handle_) {
        recordError();
        return false;
    }
    return true;
}

void FileStream::close() {
    if (handle_) {
        std::fclose(handle_);
        handle_ = nullptr;
    }
}

int64_t FileStream::seek(int64_t offset, int origin) {
    // The C library seeks with a long, which is 32 bits on some targets.
    if (!handle_ || origin < 0 || origin > 2 || offset < LONG_MIN || offset > LONG_MAX) {
        lastError_ = kRefused;
        return -1;
    }
    // Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END; the range check above keeps the
    // index in bounds.
    static const int kOrigins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    errno = 0;
    if (std::fseek(handle_, static_cast<long>(offset), kOrigins[origin]) != 0) {
        recordError();
        return -1;
    }
    // The new position is read back with tell rather than worked out, so a seek from the end
    // answers an absolute offset.
    return tell();
}

int64_t FileStream::tell() {
    if (!handle_) return -1;
    errno = 0;
    const long position = std::ftell(handle_);
    if (position < 0) recordError();
    return position;
}

void FileStream::rewind() { seek(0, 0); }

int64_t FileStream::size() {
    const int64_t here = tell();
    if (here < 0) return -1;
    // Example: at byte 10 of a 500-byte file, the end seek answers 500 and the position goes back
    // to 10.
    const int64_t end = seek(0, 2);
    seek(here, 0);
    return end;
}

int32_t FileStream::read(void* buffer, int32_t count) {
    if (!handle_ || !buffer || count <= 0) return 0;
    errno = 0;
    const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(count), handle_);
    // A short read at the end of the file records nothing; only a stream error does, and clearerr
    // lets later reads try again.
    if (n == 0 && std::ferror(handle_)) {
        recordError();
        std::clearerr(handle_);
    }
    return static_cast<int32_t>(n);
}

bool FileStream::readExact(void* buffer, int32_t count) { return count > 0 && read(buffer, count) == count; }

bool FileStream::readUInt16(uint16_t& value) {
    uint8_t b[2];
    if (!readExact(b, 2)) return false;
    // With byteSwap_ set, bytes 0x12 0x34 give 0x1234; otherwise they give 0x3412.
    value = byteSwap_ ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>((b[1] << 8) | b[0]);
    return true;
}

bool FileStream::readInt16(int16_t& value) {
    uint16_t u = 0;
    if (!readUInt16(u)) return false;
    value = static_cast<int16_t>(u);
    return true;
}

bool FileStream::readUInt32(uint32_t& value) {
    uint8_t b[4];
    if (!readExact(b, 4)) return false;
    if (byteSwap_) {
        value = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
    } else {
        value = (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | uint32_t{b[0]};
    }
    return true;
}

bool FileStream::readInt32(int32_t& value) {
    uint32_t u = 0;
    if (!readUInt32(u)) return false;
    value = static_cast<int32_t>(u);
    return true;
}

}  // namespace plug
