// UTF-8 and UTF-16 text, for the names the operating system takes in one and
// the project keeps in the other (Windows file names and command lines).
#pragma once

#include <string>
#include <string_view>

namespace plug::platform {

// The UTF-16 form of UTF-8 text. A byte sequence that is no UTF-8 (a stray or
// missing continuation byte, an overlong form, a value past U+10FFFF) becomes
// one U+FFFD a byte. Surrogates written as three-byte sequences are kept as
// they are, so text made by utf16ToUtf8 from an unpaired one comes back whole.
std::u16string utf8ToUtf16(std::string_view utf8);

// The UTF-8 form of UTF-16 text. An unpaired surrogate, which Windows allows
// in file names, is written as its own three-byte sequence rather than lost,
// so the name still opens the same file after the round trip.
std::string utf16ToUtf8(std::u16string_view utf16);

}  // namespace plug::platform
