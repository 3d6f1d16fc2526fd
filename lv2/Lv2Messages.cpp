/*
 * Builds and parses the patch:Set and patch:Get messages that carry a plug-in's state block
 * between the adapter and its UI. map resolves each URI once into MessageUrids, and every other
 * call needs those numbers first. readMessage walks an object's properties by offset, checking
 * each one against the atom's end, and answers pointers into the caller's bytes rather than
 * copies. writeMessage forges a bare atom into a caller's buffer, while startSequence and
 * appendMessage forge into an output port's sequence. messageBytes measures the room before
 * forgeMessage writes anything.
 */
#include "lv2/Lv2Messages.h"

#include <cstddef>
#include <cstring>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include "lv2/Lv2Names.h"

namespace plug::lv2 {
namespace {

// Rounds up to the 8-byte atom alignment: pad8(13) is 16, and pad8(16) stays 16.
constexpr uint64_t pad8(uint64_t size) { return (size + 7u) & ~uint64_t{7}; }

// Bytes of the message as a bare atom, header included.
uint64_t messageBytes(const uint8_t* block, uint32_t blockSize) {
    const uint64_t property = 8 + 8 + 4 + 4;  // key, context, URID atom (padded)
    // The value property is key and context (8), the chunk's header (8) and its padded bytes.
    const uint64_t value = block ? 8 + 8 + pad8(blockSize) : 0;
    // The object's atom header (8) and body (id and otype, 8) come before the properties; a
    // 13-byte block gives 16 + 24 + 32 = 72 bytes.
    return 8 + 8 + property + value;
}

bool forgeMessage(LV2_Atom_Forge* forge, const MessageUrids& u, const uint8_t* block, uint32_t blockSize) {
    LV2_Atom_Forge_Frame frame;
    // The object's type tells the message apart: a block makes a Set, and a null block makes a
    // Get. Only this first write is checked, since callers measure the room with messageBytes
    // beforehand.
    if (!lv2_atom_forge_object(forge, &frame, 0, block ? u.patchSet : u.patchGet)) return false;
    lv2_atom_forge_key(forge, u.patchProperty);
    lv2_atom_forge_urid(forge, u.blockProperty);
    if (block) {
        lv2_atom_forge_key(forge, u.patchValue);
        lv2_atom_forge_atom(forge, blockSize, u.chunk);
        lv2_atom_forge_write(forge, block, blockSize);
    }
    // Popping the frame settles the object's size.
    lv2_atom_forge_pop(forge, &frame);
    return true;
}

}  // namespace

void MessageUrids::map(LV2_URID_Map* m) {
    auto get = [m](const char* uri) { return m->map(m->handle, uri); };
    object = get(LV2_ATOM__Object);
    blank = get(LV2_ATOM__Blank);
    resource = get(LV2_ATOM__Resource);
    chunk = get(LV2_ATOM__Chunk);
    sequence = get(LV2_ATOM__Sequence);
    eventTransfer = get(LV2_ATOM__eventTransfer);
    patchSet = get(LV2_PATCH__Set);
    patchGet = get(LV2_PATCH__Get);
    patchProperty = get(LV2_PATCH__property);
    patchValue = get(LV2_PATCH__value);
    blockProperty = get(kChunkProperty);
}

Message readMessage(const LV2_Atom* atom, uint64_t available, const MessageUrids& u) {
    Message message;
    if (!atom || available < sizeof(LV2_Atom_Object)) return message;
    if (atom->type != u.object && atom->type != u.blank && atom->type != u.resource) return message;
    // atom->size counts the body only, so it must fit within what follows the header: with
    // available 40, any size above 32 is refused.
    if (atom->size < sizeof(LV2_Atom_Object_Body) || atom->size > available - sizeof(LV2_Atom)) return message;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (object->body.otype != u.patchSet && object->body.otype != u.patchGet) return message;
    const auto* bytes = reinterpret_cast<const uint8_t*>(object);
    const uint64_t end = sizeof(LV2_Atom) + atom->size;
    bool named = false;
    bool aboutBlock = false;
    const LV2_Atom* value = nullptr;
    // Each pass needs a whole property header before it reads one; the header is copied out with
    // memcpy, so no aligned read of the buffer is assumed.
    for (uint64_t at = sizeof(LV2_Atom_Object); at + sizeof(LV2_Atom_Property_Body) <= end;) {
        LV2_Atom_Property_Body property;
        std::memcpy(&property, bytes + at, sizeof property);
        const uint64_t valueEnd = at + sizeof property + property.value.size;
        // A value that runs past the object's end spoils the whole message, even when earlier
        // properties were good.
        if (valueEnd > end) return Message{};
        const auto* propertyValue =
            reinterpret_cast<const LV2_Atom*>(bytes + at + offsetof(LV2_Atom_Property_Body, value));
        if (property.key == u.patchProperty) {
            LV2_URID key = 0;
            // A patch:property value of any other size leaves key at 0.
            if (property.value.size == sizeof key) std::memcpy(&key, bytes + at + sizeof property, sizeof key);
            named = true;
            // When patch:property appears more than once, the last one decides.
            aboutBlock = key == u.blockProperty;
        } else if (property.key == u.patchValue) {
            value = propertyValue;
        }
        // The next property starts at the 8-byte boundary after this value.
        at = pad8(valueEnd);
    }
    // A patch:Get naming no property asks for all of them, the block too.
    if (object->body.otype == u.patchGet && (aboutBlock || !named)) {
        message.kind = Message::kGetBlock;
        return message;
    }
    if (!aboutBlock) return message;
    // A Set counts only with a nonempty chunk; message.block points into the caller's atom and
    // lives only as long as that buffer.
    if (!value || value->type != u.chunk || value->size == 0) return message;
    message.kind = Message::kSetBlock;
    message.block = reinterpret_cast<const uint8_t*>(value + 1);
    message.blockSize = value->size;
    return message;
}

uint32_t writeMessage(LV2_Atom_Forge* forge, uint8_t* out, uint32_t capacity, const MessageUrids& u,
                      const uint8_t* block, uint32_t blockSize) {
    if (!out || messageBytes(block, blockSize) > capacity) return 0;
    lv2_atom_forge_set_buffer(forge, out, capacity);
    if (!forgeMessage(forge, u, block, blockSize)) return 0;
    // The answer is the header plus the object's body size, read back from the atom just forged.
    return static_cast<uint32_t>(sizeof(LV2_Atom) + reinterpret_cast<const LV2_Atom*>(out)->size);
}

bool startSequence(LV2_Atom_Forge* forge, LV2_Atom_Sequence* port, LV2_Atom_Forge_Frame& frame) {
    if (!port || port->atom.size < sizeof(LV2_Atom_Sequence_Body)) return false;
    // The host's atom.size is the room after the sequence's header, so the forge's buffer is that
    // plus the header.
    const uint32_t capacity = port->atom.size + static_cast<uint32_t>(sizeof(LV2_Atom));
    lv2_atom_forge_set_buffer(forge, reinterpret_cast<uint8_t*>(port), capacity);
    return lv2_atom_forge_sequence_head(forge, &frame, 0) != 0;
}

bool appendMessage(LV2_Atom_Forge* forge, const MessageUrids& u, const uint8_t* block, uint32_t blockSize) {
    // The event's time and the whole message must fit, or nothing is written.
    const uint64_t room = forge->size - forge->offset;
    // The event's time field is LV2_Atom_Event's size minus its embedded body atom, which is
    // counted in messageBytes.
    if (sizeof(LV2_Atom_Event) - sizeof(LV2_Atom) + messageBytes(block, blockSize) > room) return false;
    // The frame time is written as 0, so the message lands at the first frame of the cycle.
    return lv2_atom_forge_frame_time(forge, 0) && forgeMessage(forge, u, block, blockSize);
}

}  // namespace plug::lv2
