// The state-block messages between a plug-in and its UI: patch:Set of the
// block property with an atom:Chunk value, and patch:Get of it (or of every
// property, naming none). Reading checks
// every size against the bytes given before it looks at them; writing goes
// into a caller's buffer and allocates nothing, so the audio thread uses both.
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

namespace plug::lv2 {

struct MessageUrids {
    LV2_URID object = 0;
    LV2_URID blank = 0;
    LV2_URID resource = 0;
    LV2_URID chunk = 0;
    LV2_URID sequence = 0;
    LV2_URID eventTransfer = 0;
    LV2_URID patchSet = 0;
    LV2_URID patchGet = 0;
    LV2_URID patchProperty = 0;
    LV2_URID patchValue = 0;
    LV2_URID blockProperty = 0;

    void map(LV2_URID_Map* map);
};

struct Message {
    enum Kind { kNone, kSetBlock, kGetBlock };
    Kind kind = kNone;
    const uint8_t* block = nullptr;
    uint32_t blockSize = 0;
};

// Reads the atom at `atom`, of which `available` bytes (header included) may
// be read. Anything but a well-formed message about the block reads as kNone.
Message readMessage(const LV2_Atom* atom, uint64_t available, const MessageUrids& urids);

// Writes a patch:Set of the block (or, with a null block, a patch:Get) as a
// bare atom into `out`; answers the bytes written, 0 when `capacity` is short.
uint32_t writeMessage(LV2_Atom_Forge* forge, uint8_t* out, uint32_t capacity, const MessageUrids& urids,
                      const uint8_t* block, uint32_t blockSize);

// Starts an empty sequence in an output port whose host set `atom.size` to
// the buffer's room; false when the port is missing or has no room.
bool startSequence(LV2_Atom_Forge* forge, LV2_Atom_Sequence* port, LV2_Atom_Forge_Frame& frame);
// Appends a message as an event at frame 0 to the sequence being forged;
// false, writing nothing, when it does not fit.
bool appendMessage(LV2_Atom_Forge* forge, const MessageUrids& urids, const uint8_t* block, uint32_t blockSize);

}  // namespace plug::lv2
