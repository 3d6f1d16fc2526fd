// The X11 user interface of a wrapped plug-in: a second instance of the
// bundle's plug-in, which never processes audio, with its editor open in the
// host's parent window. It hears the plug-in only through port events and
// speaks to it only through port writes: parameter values on the control
// ports, and the program's state block (what no port carries) as messages on
// the atom control port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include "lv2/Lv2Messages.h"
#include "lv2/Lv2PortLayout.h"
#include "lv2/Lv2PortMapping.h"
#include "shell/PluginAbi.h"

namespace plug {
class EmbeddedEditorWindow;
}
namespace plug::platform {
class DynamicLibrary;
}

namespace plug::lv2 {

class Lv2Ui {
public:
    // Answers null and fills `error` when the plug-in cannot be loaded, has no
    // editor, or the host offers no parent window or no URID map.
    static std::unique_ptr<Lv2Ui> create(const std::string& libraryPath, LV2UI_Write_Function write,
                                         LV2UI_Controller controller, const LV2_Feature* const* features,
                                         std::string& error);
    ~Lv2Ui();
    Lv2Ui(const Lv2Ui&) = delete;
    Lv2Ui& operator=(const Lv2Ui&) = delete;

    // The editor's X window, the UI's widget.
    uintptr_t widget() const;
    // UI thread
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    // Answers non-zero once the editor's window is gone.
    int idle();

private:
    Lv2Ui() = default;
    AbiWord dispatch(int32_t opcode, int32_t index = 0, AbiWord value = 0, void* ptr = nullptr, float option = 0.0f);
    AbiWord answer(int32_t opcode, int32_t index, AbiWord value, float option);
    // The instance's current block, or false when it keeps none.
    bool currentBlock(const uint8_t*& data, uint32_t& size);
    void rememberBlock();
    void sendBlockIfChanged();
    void askForBlock();
    void sendMessage(const uint8_t* block, uint32_t size);
    static AbiWord PLUG_CDECL hostCallback(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value,
                                           void* ptr, float option);

    std::unique_ptr<platform::DynamicLibrary> library_;
    PluginRecord* record_ = nullptr;
    bool opened_ = false;
    bool editorOpen_ = false;
    Lv2PortLayout layout_;
    std::vector<PortMapping> steps_;  // what each parameter's port carries
    float sampleRate_ = 44100.0f;
    LV2UI_Write_Function write_ = nullptr;
    LV2UI_Controller controller_ = nullptr;
    const LV2UI_Resize* resize_ = nullptr;
    const LV2UI_Touch* touch_ = nullptr;
    std::unique_ptr<EmbeddedEditorWindow> window_;

    // Set while the host's values are applied to the instance, so they are
    // not written back.
    bool applyingHost_ = false;
    // The block as the plug-in last heard it (sent or received).
    std::vector<uint8_t> lastBlock_;
    // An edit happened since the block was last compared.
    bool edited_ = false;
    uint32_t ticks_ = 0;
    MessageUrids urids_;
    LV2_Atom_Forge forge_{};
    std::vector<uint8_t> message_;
};

}  // namespace plug::lv2
