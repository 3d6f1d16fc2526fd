// The compiled-in factory programs as hexadecimal text.
#pragma once

namespace plug {

// 27840 upper-case hexadecimal digits: ten program images.
extern const char kTierpressFactoryBank[];

}  // namespace plug
