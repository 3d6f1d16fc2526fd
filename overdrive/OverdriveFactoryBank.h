// The eight factory programs as hexadecimal text: 768 bytes of program images
// written as 1536 upper-case digits.
#pragma once

namespace plug {

extern const char kOverdriveFactoryBank[];

}  // namespace plug
