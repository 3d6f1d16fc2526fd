/*
 * Runs a wrapped plug-in's editor as an LV2 UI. create loads the plug-in library, calls its main
 * with hostCallback, opens the plug-in and its editor in the host's parent window, and probes a
 * PortMapping for each parameter. After that the host drives the UI through portEvent, which turns
 * port values into parameter, program or state-block changes, and through idle, which ticks the
 * editor and watches its window. The plug-in's own changes come back through answer, which writes
 * them to ports and marks edits. applyingHost_ is set around host-made changes so their callbacks
 * are not echoed, and lastBlock_ holds the last block seen so only real edits are sent.
 */
#include "lv2/Lv2Ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include "platform/DynamicLibrary.h"
#include "shell/EditorCore.h"
#include "toolkit/EditorSnapshot.h"

namespace plug::lv2 {

namespace {

using MainFunction = PluginRecord*(PLUG_CDECL*)(HostCallback);

// The UI whose library's `main` is running: the plug-in may call back before
// its record carries the UI in `hostData`.
thread_local Lv2Ui* tLoading = nullptr;

// The same number is answered by hostCallback before the UI is attached.
constexpr int32_t kHostVersionAnswer = 2400;
// This is told to the plug-in and answered to it; the editor's instance never processes audio.
constexpr int32_t kEditorBlockSize = 512;
// Upper bound accepted for the record's parameter and program counts.
constexpr int32_t kMostEntries = 1 << 16;
// Idle ticks between looks at the block when no edit was reported, and
// between checks that the editor's window still exists.
constexpr uint32_t kBlockLookTicks = 8;
// Idle looks at the block every 8 ticks and checks the window every 25, so at tick 200 both fall
// together.
constexpr uint32_t kWindowCheckTicks = 25;

// Walks the null-ended feature array; the answer is null for a null array or an absent URI.
const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f) {
        if ((*f)->URI && std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    }
    return nullptr;
}

float sampleRateFrom(const LV2_Options_Option* options, LV2_URID_Map* map) {
    if (!options) return 44100.0f;
    const LV2_URID key = map->map(map->handle, LV2_PARAMETERS__sampleRate);
    const LV2_URID floatType = map->map(map->handle, LV2_ATOM__Float);
    // The options list ends with an entry whose key and value are both zero.
    for (const LV2_Options_Option* o = options; o->key || o->value; ++o) {
        if (o->key == key && o->type == floatType && o->size == sizeof(float) && o->value) {
            const float rate = *static_cast<const float*>(o->value);
            // A rate outside 1 kHz to 1 MHz is skipped and the search goes on; with no usable
            // entry, 44100 is used.
            if (rate >= 1000.0f && rate <= 1.0e6f) return rate;
        }
    }
    return 44100.0f;
}

}  // namespace

std::unique_ptr<Lv2Ui> Lv2Ui::create(const std::string& libraryPath, LV2UI_Write_Function write,
                                     LV2UI_Controller controller, const LV2_Feature* const* features,
                                     std::string& error) {
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(featureData(features, LV2_URID__map)));
    const void* parent = featureData(features, LV2_UI__parent);
    // Every parameter and message the UI sends goes through write, and the editor needs the parent
    // window.
    if (!map || !parent || !write) {
        error = "the host offers no URID map, parent window or write function";
        return nullptr;
    }
    std::unique_ptr<Lv2Ui> ui(new Lv2Ui());
    ui->write_ = write;
    ui->controller_ = controller;
    ui->resize_ = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    ui->touch_ = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
    ui->sampleRate_ =
        sampleRateFrom(static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options)), map);
    ui->urids_.map(map);
    lv2_atom_forge_init(&ui->forge_, map);

    ui->library_ = std::make_unique<platform::DynamicLibrary>();
    // Every early return from here destroys ui, whose destructor undoes only what opened_ and
    // editorOpen_ say was done.
    if (!ui->library_->open(libraryPath, error)) return nullptr;
    auto entry = reinterpret_cast<MainFunction>(ui->library_->symbol("main"));
    if (!entry) {
        error = libraryPath + " exports no main";
        return nullptr;
    }
    // tLoading lets hostCallback find this UI for calls made during main, before hostData is set.
    tLoading = ui.get();
    PluginRecord* record = entry(&Lv2Ui::hostCallback);
    tLoading = nullptr;
    if (!record || record->signature != kRecordSignature || !record->dispatchEntry) {
        error = libraryPath + ": main answered no usable plug-in record";
        return nullptr;
    }
    // hostData is set before the counts are checked, so that every later callback finds this UI.
    record->hostData = reinterpret_cast<AbiWord>(ui.get());
    ui->record_ = record;
    if (record->parameterCount < 0 || record->parameterCount > kMostEntries || record->inputCount < 0 ||
        record->outputCount < 0 || record->programCount < 0 || record->programCount > kMostEntries ||
        !hasUi(record->featureFlags)) {
        error = libraryPath + ": the record has no editor or unusable counts";
        return nullptr;
    }
    Lv2Ui& u = *ui;
    u.layout_.inputs = static_cast<uint32_t>(record->inputCount);
    u.layout_.outputs = static_cast<uint32_t>(record->outputCount);
    u.layout_.parameters = static_cast<uint32_t>(record->parameterCount);
    u.layout_.midi = (record->featureFlags & kFlagInstrument) != 0;
    u.layout_.messages = hasMessagePorts(record->featureFlags);

    // opened_ follows kOpOpen at once, so the destructor's kOpClose always pairs with it.
    u.dispatch(kOpOpen);
    u.opened_ = true;
    u.dispatch(kOpSetSampleRate, 0, 0, nullptr, u.sampleRate_);
    u.dispatch(kOpSetBlockSize, 0, kEditorBlockSize);
    u.steps_.resize(u.layout_.parameters);
    if (record->applyParameterEntry && record->readParameterEntry) {
        // Probing moves each parameter through many values; applyingHost_ keeps answer from
        // writing those values to the host's ports.
        u.applyingHost_ = true;
        for (uint32_t i = 0; i < u.layout_.parameters; ++i) {
            const auto index = static_cast<int32_t>(i);
            // Each parameter's value is read before probing, and probePort sets it back
            // afterwards.
            u.steps_[i] = probePort(
                record->readParameterEntry(record, index),
                [&](float value) { record->applyParameterEntry(record, index, value); },
                [&] {
                    char text[256] = {};
                    u.dispatch(kOpParameterText, index, 0, text);
                    // A terminator is forced in case the plug-in fills all 256 bytes.
                    text[sizeof text - 1] = '\0';
                    return std::string(text);
                });
        }
        u.applyingHost_ = false;
    }
    // Resumed as a host resumes before it opens an editor (Padrack's editor
    // names the pads of the kit it loads then); it never processes.
    u.dispatch(kOpSwitchProcessing, 0, 1);

    ViewRect* rect = nullptr;
    // An answer of 0, a null rectangle, or an empty or inverted one means no usable size.
    if (u.dispatch(kOpEditorRect, 0, 0, &rect) == 0 || !rect || rect->right <= rect->left ||
        rect->bottom <= rect->top) {
        error = "the editor reports no size";
        return nullptr;
    }
    const int32_t width = rect->right - rect->left;
    const int32_t height = rect->bottom - rect->top;
    if (u.dispatch(kOpEditorOpen, 0, 0, const_cast<void*>(parent)) == 0) {
        error = "the editor did not open";
        return nullptr;
    }
    u.editorOpen_ = true;
    // A vertical drag turns a knob, whatever the point of the knob it starts on.
    u.dispatch(kOpEditorKnobMode, 0, kKnobModeLinear);
    u.window_ = std::make_unique<EmbeddedEditorWindow>(reinterpret_cast<uintptr_t>(parent));
    // The host learns the editor's size only when it offers resize.
    if (u.resize_ && u.resize_->ui_resize) u.resize_->ui_resize(u.resize_->handle, width, height);
    if (u.layout_.messages) {
        // The UI's own block becomes the baseline, so it is not sent as an edit; the Get then asks
        // the plug-in side for its block, which arrives through portEvent.
        u.rememberBlock();
        u.askForBlock();
    }
    return ui;
}

Lv2Ui::~Lv2Ui() {
    // Teardown runs in reverse of create: the editor closes before its window goes, and the
    // plug-in is suspended before kOpClose.
    if (editorOpen_) dispatch(kOpEditorClose);
    window_.reset();
    if (opened_) {
        dispatch(kOpSwitchProcessing, 0, 0);
        dispatch(kOpClose);
    }
    record_ = nullptr;
}

// The answer is 0 when no window was made.
uintptr_t Lv2Ui::widget() const { return window_ ? window_->window() : 0; }

AbiWord Lv2Ui::dispatch(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option) {
    return record_->dispatchEntry(record_, opcode, index, value, ptr, option);
}

bool Lv2Ui::currentBlock(const uint8_t*& data, uint32_t& size) {
    void* block = nullptr;
    // The returned pointer stays the plug-in's; rememberBlock and sendBlockIfChanged copy from it
    // before dispatching again.
    const AbiWord bytes = dispatch(kOpSaveState, 1, 0, &block);
    // A null, empty or over-INT32_MAX answer counts as no block.
    if (!block || bytes <= 0 || bytes > INT32_MAX) return false;
    data = static_cast<const uint8_t*>(block);
    size = static_cast<uint32_t>(bytes);
    return true;
}

void Lv2Ui::rememberBlock() {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (currentBlock(data, size)) {
        lastBlock_.assign(data, data + size);
    } else {
        lastBlock_.clear();
    }
}

void Lv2Ui::sendBlockIfChanged() {
    if (!layout_.messages) return;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!currentBlock(data, size)) return;
    // Equal size and bytes mean nothing changed since the last send or load.
    if (size == lastBlock_.size() && std::memcmp(data, lastBlock_.data(), size) == 0) return;
    lastBlock_.assign(data, data + size);
    sendMessage(lastBlock_.data(), size);
}

void Lv2Ui::askForBlock() { sendMessage(nullptr, 0); }

void Lv2Ui::sendMessage(const uint8_t* block, uint32_t size) {
    // The buffer grows to the largest message so far and never shrinks; a Get uses
    // messagePortBytes(0), which is 64 KB plus 256.
    const uint32_t capacity = messagePortBytes(size);
    if (message_.size() < capacity) message_.resize(capacity);
    const uint32_t bytes = writeMessage(&forge_, message_.data(), capacity, urids_, block, size);
    // If the block is too large for the capacity, writeMessage answers 0 and nothing is sent.
    if (bytes > 0) write_(controller_, layout_.controlPort(), bytes, urids_.eventTransfer, message_.data());
}

void Lv2Ui::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!buffer) return;
    // Format 0 with four bytes is a control port's float.
    if (format == 0 && size == sizeof(float)) {
        float value;
        std::memcpy(&value, buffer, sizeof value);
        if (!std::isfinite(value)) return;
        // The host's port number is turned back into the plug-in's 0...1 value through the mapping
        // probed in create.
        if (port >= layout_.firstParameter() && port < layout_.programPort()) {
            // Edits not yet sent go first, so the host's value is not mistaken for one.
            sendBlockIfChanged();
            applyingHost_ = true;
            const uint32_t index = port - layout_.firstParameter();
            if (record_->applyParameterEntry) {
                record_->applyParameterEntry(record_, static_cast<int32_t>(index),
                                             steps_[index].valueFor(value));
            }
            applyingHost_ = false;
            // The host's change alters the block, and remembering it keeps that from being sent
            // back as an edit.
            if (layout_.messages) rememberBlock();
        } else if (port == layout_.programPort() && record_->programCount > 0) {
            const auto program = static_cast<AbiWord>(
                std::lround(std::clamp(value, 0.0f, static_cast<float>(record_->programCount - 1))));
            // Selecting the program already current does nothing, so the block is left alone.
            if (program == dispatch(kOpCurrentProgram)) return;
            applyingHost_ = true;
            dispatch(kOpSelectProgram, 0, program);
            applyingHost_ = false;
            // The plug-in's own block of the program comes as an answer.
            if (layout_.messages) {
                rememberBlock();
                askForBlock();
            }
        }
        return;
    }
    // Only atom events on the notify port that are at least an atom header long are read;
    // readMessage checks the rest against size.
    if (layout_.messages && port == layout_.notifyPort() && format == urids_.eventTransfer && size >= sizeof(LV2_Atom)) {
        const Message message = readMessage(static_cast<const LV2_Atom*>(buffer), size, urids_);
        if (message.kind != Message::kSetBlock) return;
        // The plug-in reads from a block it may keep a pointer into: a copy of its own.
        std::vector<uint8_t> block(message.block, message.block + message.blockSize);
        applyingHost_ = true;
        // applyingHost_ keeps parameter callbacks from the load from being written back, and
        // rememberBlock then makes the loaded block the baseline.
        dispatch(kOpLoadState, 1, static_cast<AbiWord>(block.size()), block.data());
        applyingHost_ = false;
        rememberBlock();
    }
}

int Lv2Ui::idle() {
    // A nonzero answer tells the host the UI has closed.
    if (!editorOpen_) return 1;
    dispatch(kOpEditorIdle);
    ++ticks_;
    // A reported edit is looked at on the next tick; otherwise every eighth tick catches changes
    // the plug-in did not report.
    if (edited_ || ticks_ % kBlockLookTicks == 0) {
        edited_ = false;
        sendBlockIfChanged();
    }
    // A window closed from outside closes the editor, and the nonzero answer tells the host the UI
    // is gone.
    if (ticks_ % kWindowCheckTicks == 0 && window_ && !window_->exists()) {
        dispatch(kOpEditorClose);
        editorOpen_ = false;
        return 1;
    }
    return 0;
}

AbiWord Lv2Ui::answer(int32_t opcode, int32_t index, AbiWord value, float option) {
    // port is used only when index is one of the host's parameters.
    const bool parameter = index >= 0 && static_cast<uint32_t>(index) < layout_.parameters;
    const uint32_t port = layout_.firstParameter() + static_cast<uint32_t>(index);
    switch (opcode) {
        case kHostParameterChanged:
            // Indices past the host's parameters are the editor's own.
            if (!applyingHost_ && parameter && std::isfinite(option)) {
                const PortMapping& steps = steps_[static_cast<uint32_t>(index)];
                // The value is clamped to 0...1 and turned into what the port carries, such as a
                // step's index for a stepped parameter.
                const float v = steps.portFor(std::clamp(option, 0.0f, 1.0f));
                // Format 0 sends a plain float to the control port.
                write_(controller_, port, sizeof v, 0, &v);
            }
            edited_ = true;
            return 0;
        case kHostBeginEdit:
        case kHostEndEdit:
            // The host is told true at the start of a drag and false at its end, for that
            // parameter's port.
            if (parameter && touch_ && touch_->touch) touch_->touch(touch_->handle, port, opcode == kHostBeginEdit);
            edited_ = true;
            return 1;
        case kHostResizeWindow:
            if (!resize_ || !resize_->ui_resize || index <= 0 || value <= 0) return 0;
            // index is the width and value the height; the host's 0 for success is answered as 1.
            return resize_->ui_resize(resize_->handle, index, static_cast<int>(value)) == 0 ? 1 : 0;
        case kHostUpdateDisplay:
            edited_ = true;
            return 1;
        case kHostVersion:
            return kHostVersionAnswer;
        case kHostSampleRate:
            return static_cast<AbiWord>(sampleRate_);
        case kHostBlockSize:
            return kEditorBlockSize;
        case kHostNeedsIdle:
            return 1;
        case kHostReplaceOrAccumulate:
            return 2;
        case kHostProcessLevel:
            return 1;  // user thread
        default:
            return 0;
    }
}

AbiWord PLUG_CDECL Lv2Ui::hostCallback(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value, void* ptr,
                                       float option) {
    // The record's hostData finds the UI once set; during main, the thread's tLoading is used
    // instead.
    Lv2Ui* ui = record && record->hostData ? reinterpret_cast<Lv2Ui*>(record->hostData) : tLoading;
    if (opcode == kHostSupports) {
        const char* word = static_cast<const char*>(ptr);
        // Only "sizeWindow" is claimed, and only when the host offers resize.
        return word && ui && ui->resize_ && std::strcmp(word, "sizeWindow") == 0 ? 1 : 0;
    }
    // Without a UI or a record, only the version gets an answer.
    if (!ui || !ui->record_) return opcode == kHostVersion ? kHostVersionAnswer : 0;
    return ui->answer(opcode, index, value, option);
}

}  // namespace plug::lv2
