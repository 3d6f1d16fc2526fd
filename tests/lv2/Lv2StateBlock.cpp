/*
 * Moves the program state block between tests and a plug-in. savedBlock and restoreBlock call the
 * instance's state interface directly, with callbacks that handle only the kBlockProperty key.
 * blockMessage and readBlockMessage build and parse the patch:Set and patch:Get objects a UI
 * exchanges with the plug-in.
 */
#include "tests/lv2/Lv2StateBlock.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include "tests/lv2/Lv2Instance.h"

namespace plug::lv2test {

std::vector<uint8_t> savedBlock(Lv2Instance& instance) {
    struct Store {
        LV2_URID key;
        std::vector<uint8_t> block;
    } store{instance.urids().map(kBlockProperty), {}};
    // Every property is acknowledged, but only the block's bytes are copied; a later store of the
    // same key replaces them.
    auto keep = [](LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t) {
        auto* s = static_cast<Store*>(handle);
        const auto* bytes = static_cast<const uint8_t*>(value);
        if (key == s->key) s->block.assign(bytes, bytes + size);
        return LV2_STATE_SUCCESS;
    };
    instance.stateInterface()->save(instance.handle(), keep, &store, LV2_STATE_IS_POD, nullptr);
    return store.block;
}

int restoreBlock(Lv2Instance& instance, const std::vector<uint8_t>& block) {
    struct Source {
        LV2_URID key;
        LV2_URID chunk;
        const std::vector<uint8_t>* block;
    } source{instance.urids().map(kBlockProperty), instance.urids().map(LV2_ATOM__Chunk), &block};
    auto retrieve = [](LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                       uint32_t* flags) -> const void* {
        auto* s = static_cast<Source*>(handle);
        // Any other key reads as absent. The block is handed over as an atom:Chunk pointing into
        // the caller's vector, which must outlive the call.
        if (key != s->key) return nullptr;
        *size = s->block->size();
        *type = s->chunk;
        *flags = LV2_STATE_IS_POD;
        return s->block->data();
    };
    return instance.stateInterface()->restore(instance.handle(), retrieve, &source, 0, nullptr);
}

std::vector<uint8_t> blockMessage(UridMap& urids, const std::vector<uint8_t>* block, const char* property,
                                  const char* valueType) {
    // The 256 extra bytes leave room for the object, key and value headers around the block.
    std::vector<uint8_t> out(256 + (block ? block->size() : 0));
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, urids.feature());
    lv2_atom_forge_set_buffer(&forge, out.data(), out.size());
    LV2_Atom_Forge_Frame frame;
    // The object has id 0; its type is patch:Set when there is a block and patch:Get when there is
    // none.
    lv2_atom_forge_object(&forge, &frame, 0, urids.map(block ? LV2_PATCH__Set : LV2_PATCH__Get));
    if (property) {
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, urids.map(property));
    }
    if (block) {
        lv2_atom_forge_key(&forge, urids.map(LV2_PATCH__value));
        lv2_atom_forge_atom(&forge, static_cast<uint32_t>(block->size()), urids.map(valueType ? valueType : LV2_ATOM__Chunk));
        if (!block->empty()) lv2_atom_forge_write(&forge, block->data(), static_cast<uint32_t>(block->size()));
    }
    lv2_atom_forge_pop(&forge, &frame);
    // Trimmed to the finished atom, its header plus the object size the forge recorded.
    out.resize(sizeof(LV2_Atom) + reinterpret_cast<const LV2_Atom*>(out.data())->size);
    return out;
}

ReadMessage readBlockMessage(UridMap& urids, const std::vector<uint8_t>& atom) {
    ReadMessage m;
    const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom.data());
    if (atom.size() < sizeof(LV2_Atom_Object) || object->atom.type != urids.map(LV2_ATOM__Object)) return m;
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(object, urids.map(LV2_PATCH__property), &property, urids.map(LV2_PATCH__value), &value, 0);
    // A message that is not an object, or whose property is missing or does not name the block,
    // reads as neither a Get nor a block.
    if (!property || reinterpret_cast<const LV2_Atom_URID*>(property)->body != urids.map(kBlockProperty)) return m;
    m.get = object->body.otype == urids.map(LV2_PATCH__Get);
    // Only a Set with a Chunk value fills the block, so a Set of an empty chunk reads like one
    // with no block.
    if (object->body.otype == urids.map(LV2_PATCH__Set) && value && value->type == urids.map(LV2_ATOM__Chunk)) {
        const auto* bytes = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(value));
        m.block.assign(bytes, bytes + value->size);
    }
    return m;
}

}  // namespace plug::lv2test
