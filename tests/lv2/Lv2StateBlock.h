// The program state block as the LV2 tests see it: saved and restored through
// an instance's state interface, and carried in the messages between a UI
// and the plug-in (patch:Set with an atom:Chunk, patch:Get).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/lv2/Lv2Bundles.h"

namespace plug::lv2test {

class Lv2Instance;

constexpr char kBlockProperty[] = "urn:plugsuite:lv2:state#chunk";

// The block the instance saves; empty when it saves none.
std::vector<uint8_t> savedBlock(Lv2Instance& instance);
// Restores the block alone through the state interface; answers its status.
int restoreBlock(Lv2Instance& instance, const std::vector<uint8_t>& block);

// A message as a whole atom: a patch:Set of `block`, or with none a patch:Get.
// `property` and `valueType` replace the block property and atom:Chunk; a null
// property names none.
std::vector<uint8_t> blockMessage(UridMap& urids, const std::vector<uint8_t>* block,
                                  const char* property = kBlockProperty, const char* valueType = nullptr);

struct ReadMessage {
    bool get = false;
    std::vector<uint8_t> block;  // a patch:Set's block
};
ReadMessage readBlockMessage(UridMap& urids, const std::vector<uint8_t>& atom);

}  // namespace plug::lv2test
