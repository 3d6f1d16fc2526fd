// The factory bank of the distortion: four program images ("Default",
// "Guitar", "Bass", "Drums") as hexadecimal text, decoded at start-up.
#pragma once

namespace plug {

extern const char kSplitcrushFactoryBank[];

}  // namespace plug
