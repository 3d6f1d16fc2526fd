/*
 * Maps a font identifier to a fixed entry: seven Arial sizes, the first always bold, then one
 * symbol face at index kSymbolFont.
 */
#include "toolkit/FontTable.h"

namespace plug {

namespace {
const FontEntry kFonts[kFontCount] = {
    {"Arial", 12, true, false}, {"Arial", 18, false, false}, {"Arial", 14, false, false},
    {"Arial", 12, false, false}, {"Arial", 11, false, false}, {"Arial", 10, false, false},
    {"Arial", 9, false, false},  {"Symbol", 13, false, true},
};
}  // namespace

const FontEntry& fontEntry(int32_t id) { return kFonts[(id >= 0 && id < kFontCount) ? id : 0]; }

}  // namespace plug
