// The four factory programs of the tape saturator as hexadecimal text.
#pragma once

namespace plug {

// 448 bytes, two digits a byte: four 112-byte program images.
extern const char kFerrotoneFactoryBank[];

}  // namespace plug
