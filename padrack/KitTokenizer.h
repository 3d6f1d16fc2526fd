// Reads the comma-terminated values of a kit file one byte at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plug {

class FileStream;

class KitTokenizer {
public:
    // Most digits an integer or decimal value may have.
    static constexpr int kMaxDigits = 10;
    // Most bytes one value may span, its comma included: a value that runs
    // on beyond it (a file of zeros, say) ends the file as far as the reader
    // is concerned, so a damaged kit is given up quickly.
    static constexpr int kMaxFieldBytes = 4096;

    explicit KitTokenizer(FileStream& stream) : stream_(stream) {}

    // A text of at most `maxLength` characters. Leading spaces are skipped;
    // letters, digits, '.', ':', '\' and later spaces are kept; every other
    // byte is dropped. The text ends at a comma, or as soon as `maxLength`
    // characters are kept (the rest then starts the next value). False when
    // nothing was kept or the file ended before the text did.
    bool readText(std::size_t maxLength, std::string& text);

    // Digits up to the next comma, other bytes ignored. A '-' ends the value
    // at once with -1; so do no digits, more than kMaxDigits digits, a value
    // beyond 32 bits and the end of the file.
    int32_t readInteger();

    // As readInteger, keeping digits and '.'.
    double readDecimal();

    // Whether the end of the file was met.
    bool atEnd() const { return atEnd_; }

private:
    int nextByte();

    FileStream& stream_;
    bool atEnd_ = false;
    int fieldBytes_ = 0;
};

}  // namespace plug
