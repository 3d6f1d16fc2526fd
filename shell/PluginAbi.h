// The binary interface between a host and a plug-in library: the record the
// plug-in hands out, the function types stored in it and the opcode numbers.
//
// On 32-bit targets every field is 32 bits wide and the record is 144 bytes.
// On 64-bit targets the fields that carry addresses (the five entries, `owner`,
// `hostData`) and the pointer-sized `value` argument and answer grow to 64
// bits; the field order and the 60 reserved bytes stay, so the record is 184
// bytes with natural alignment.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define PLUG_CDECL __cdecl
#else
#define PLUG_CDECL
#endif

namespace plug {

struct PluginRecord;

// Pointer-sized integer used for the `value` argument and every answer of the
// dispatcher and the host callback.
using AbiWord = intptr_t;

using HostCallback = AbiWord(PLUG_CDECL*)(PluginRecord* record, int32_t opcode, int32_t index,
                                          AbiWord value, void* ptr, float option);
using DispatchFunction = AbiWord(PLUG_CDECL*)(PluginRecord* record, int32_t opcode, int32_t index,
                                              AbiWord value, void* ptr, float option);
using ProcessFunction = void(PLUG_CDECL*)(PluginRecord* record, float** inputs, float** outputs,
                                          int32_t frames);
using SetParameterFunction = void(PLUG_CDECL*)(PluginRecord* record, int32_t index, float value);
using GetParameterFunction = float(PLUG_CDECL*)(PluginRecord* record, int32_t index);

// Four-character code: 'abcd' has the character a in its most significant byte.
constexpr int32_t fourCharCode(const char (&c)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(c[3])));
}

constexpr int32_t kRecordSignature = fourCharCode("ZalP");  // 0x5A616C50
constexpr int32_t kDefaultPluginId = fourCharCode("NoEf");
constexpr int32_t kIdentifyAnswer = fourCharCode("QdKx");

struct PluginRecord {
    int32_t signature;
    DispatchFunction dispatchEntry;
    ProcessFunction accumulateEntry;
    SetParameterFunction applyParameterEntry;
    GetParameterFunction readParameterEntry;
    int32_t programCount;
    int32_t parameterCount;
    int32_t inputCount;
    int32_t outputCount;
    int32_t featureFlags;
    int32_t reserved1;
    int32_t reserved2;
    int32_t latencySamples;
    int32_t realtimeCost;
    int32_t offlineCost;
    float rateRatio;
    void* owner;
    AbiWord hostData;
    int32_t pluginId;
    int32_t pluginVersion;
    ProcessFunction replaceEntry;
    uint8_t reserved3[60];
};

#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(PluginRecord) == 144, "record must be 144 bytes on 32-bit targets");
static_assert(offsetof(PluginRecord, signature) == 0, "");
static_assert(offsetof(PluginRecord, dispatchEntry) == 4, "");
static_assert(offsetof(PluginRecord, accumulateEntry) == 8, "");
static_assert(offsetof(PluginRecord, applyParameterEntry) == 12, "");
static_assert(offsetof(PluginRecord, readParameterEntry) == 16, "");
static_assert(offsetof(PluginRecord, programCount) == 20, "");
static_assert(offsetof(PluginRecord, parameterCount) == 24, "");
static_assert(offsetof(PluginRecord, inputCount) == 28, "");
static_assert(offsetof(PluginRecord, outputCount) == 32, "");
static_assert(offsetof(PluginRecord, featureFlags) == 36, "");
static_assert(offsetof(PluginRecord, reserved1) == 40, "");
static_assert(offsetof(PluginRecord, reserved2) == 44, "");
static_assert(offsetof(PluginRecord, latencySamples) == 48, "");
static_assert(offsetof(PluginRecord, realtimeCost) == 52, "");
static_assert(offsetof(PluginRecord, offlineCost) == 56, "");
static_assert(offsetof(PluginRecord, rateRatio) == 60, "");
static_assert(offsetof(PluginRecord, owner) == 64, "");
static_assert(offsetof(PluginRecord, hostData) == 68, "");
static_assert(offsetof(PluginRecord, pluginId) == 72, "");
static_assert(offsetof(PluginRecord, pluginVersion) == 76, "");
static_assert(offsetof(PluginRecord, replaceEntry) == 80, "");
static_assert(offsetof(PluginRecord, reserved3) == 84, "");
#else
static_assert(sizeof(PluginRecord) == 184, "record keeps its field order with natural alignment");
static_assert(offsetof(PluginRecord, owner) == 88, "");
static_assert(offsetof(PluginRecord, replaceEntry) == 112, "");
#endif

// featureFlags bits.
enum FeatureFlag : int32_t {
    kFlagHasEditor = 0x001,
    kFlagReportsClipping = 0x002,
    kFlagHasMeter = 0x004,
    kFlagCanMono = 0x008,
    kFlagCanReplace = 0x010,
    kFlagStateChunks = 0x020,
    kFlagInstrument = 0x100,
    kFlagSilentWhenStopped = 0x200,
    kFlagAsynchronous = 0x400,
    kFlagExternalBuffer = 0x800,
};

// Dispatcher opcodes (host -> plug-in).
enum PluginOpcode : int32_t {
    kOpOpen = 0,
    kOpClose = 1,
    kOpSelectProgram = 2,
    kOpCurrentProgram = 3,
    kOpRenameProgram = 4,
    kOpProgramName = 5,
    kOpParameterUnit = 6,
    kOpParameterText = 7,
    kOpParameterName = 8,
    kOpMeterLevel = 9,
    kOpSetSampleRate = 10,
    kOpSetBlockSize = 11,
    kOpSwitchProcessing = 12,
    kOpEditorRect = 13,
    kOpEditorOpen = 14,
    kOpEditorClose = 15,
    kOpEditorIdle = 19,
    kOpIdentify = 22,
    kOpSaveState = 23,
    kOpLoadState = 24,
    kOpEvents = 25,
    kOpCanAutomate = 26,
    kOpParameterFromText = 27,
    kOpProgramCategoryCount = 28,
    kOpProgramNameAt = 29,
    kOpCopyProgram = 30,
    kOpInputConnected = 31,
    kOpOutputConnected = 32,
    kOpInputProperties = 33,
    kOpOutputProperties = 34,
    kOpCategory = 35,
    kOpCurrentPosition = 36,
    kOpDestinationBuffer = 37,
    kOpOfflineNotify = 38,
    kOpOfflinePrepare = 39,
    kOpOfflineRun = 40,
    kOpVariableIo = 41,
    kOpSpeakerArrangement = 42,
    kOpBlockSizeAndRate = 43,
    kOpBypass = 44,
    kOpEffectName = 45,
    kOpErrorText = 46,
    kOpVendorName = 47,
    kOpProductName = 48,
    kOpVendorVersion = 49,
    kOpVendorCall = 50,
    kOpSupports = 51,
    kOpTailSize = 52,
    kOpBackgroundIdle = 53,
    kOpIconHandle = 54,
    kOpMoveView = 55,
    kOpParameterProperties = 56,
    kOpKeysRequired = 57,
    kOpInterfaceVersion = 58,
    kOpEditorKeyDown = 59,
    kOpEditorKeyUp = 60,
    kOpEditorKnobMode = 61,
    kOpMidiProgramName = 62,
    kOpCurrentMidiProgram = 63,
    kOpMidiProgramCategory = 64,
    kOpMidiProgramsChanged = 65,
    kOpMidiKeyName = 66,
    kOpProgramChangeBegins = 67,
    kOpProgramChangeEnds = 68,
};

// The vendor call (kOpVendorCall) of this suite's plug-ins that hands out the
// report of their last load (an instrument's kit: what was loaded and what was
// refused, and why), as lines of UTF-8 text: index = kVendorCallLoadReport,
// value = room in bytes at ptr (0 with a null ptr asks only for the length).
// The text is cut to the room and ends with a NUL; the answer is its whole
// length in bytes without the NUL (0 for a plug-in that loads nothing).
constexpr int32_t kVendorCallLoadReport = 0x6C726570;  // 'lrep'

// Host-callback opcodes (plug-in -> host).
enum HostOpcode : int32_t {
    kHostParameterChanged = 0,
    kHostVersion = 1,
    kHostCurrentPluginId = 2,
    kHostIdle = 3,
    kHostPinConnected = 4,
    kHostRequestEvents = 6,
    kHostTransport = 7,
    kHostTempoAt = 10,
    kHostParameterCount = 11,
    kHostParameterQuantization = 12,
    kHostIoChanged = 13,
    kHostNeedsIdle = 14,
    kHostResizeWindow = 15,
    kHostSampleRate = 16,
    kHostBlockSize = 17,
    kHostInputLatency = 18,
    kHostOutputLatency = 19,
    kHostPreviousPlugin = 20,
    kHostNextPlugin = 21,
    kHostReplaceOrAccumulate = 22,
    kHostProcessLevel = 23,
    kHostAutomationState = 24,
    kHostOfflineStart = 25,
    kHostOfflineRead = 26,
    kHostOfflineWrite = 27,
    kHostOfflinePass = 28,
    kHostOfflineMetaPass = 29,
    kHostSetOutputRate = 30,
    kHostQuery31 = 31,
    kHostVendorText = 32,
    kHostProductText = 33,
    kHostVendorVersion = 34,
    kHostVendorCall = 35,
    kHostSupports = 37,
    kHostLanguage = 38,
    kHostOpenWindow = 39,
    kHostCloseWindow = 40,
    kHostDirectory = 41,
    kHostUpdateDisplay = 42,
    kHostBeginEdit = 43,
    kHostEndEdit = 44,
    kHostOpenFileSelector = 45,
    kHostQuery49 = 49,
};

// Plug-in categories answered to opcode 35.
enum PluginCategory : int32_t {
    kCategoryUnknown = 0,
    kCategoryEffect = 1,
    kCategoryInstrument = 2,
    kCategoryDynamics = 4,
};

// One host event; only type 1 (MIDI) is read. The layout is 32 bits wide on
// every target.
struct MidiEventRecord {
    int32_t type;         // 1 = MIDI
    int32_t byteSize;
    int32_t deltaFrames;  // offset of the event inside the current block
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    uint8_t midiData[4];  // status, data 1, data 2, unused
    int8_t detuneCents;
    uint8_t noteOffVelocity;
    uint8_t reserved[2];
};
static_assert(sizeof(MidiEventRecord) == 32, "event records are 32 bytes on every target");
static_assert(offsetof(MidiEventRecord, deltaFrames) == 8, "");
static_assert(offsetof(MidiEventRecord, midiData) == 24, "");
static_assert(offsetof(MidiEventRecord, detuneCents) == 28, "");

// The knob mode (opcode 61's value) in which knobs follow a straight drag.
constexpr int32_t kKnobModeLinear = 2;

constexpr int32_t kEventTypeMidi = 1;

// The block passed with opcode 25: a count, a pointer-sized reserved word and
// `count` pointers to event records.
struct EventBlock {
    int32_t count;
    AbiWord reserved;
    MidiEventRecord* events[2];  // really `count` entries
};

// Speaker arrangement (opcode 42); plug-ins read only `channelCount`.
struct SpeakerArrangement {
    int32_t type;
    int32_t channelCount;
};

// Longest texts (without the terminator) a plug-in writes into host buffers;
// the host provides at least one byte more.
constexpr int kMaxDisplayText = 8;       // parameter display texts
constexpr int kMaxLabelText = 31;        // parameter names and units
constexpr int kMaxProgramNameText = 63;  // program names (64-byte name fields)
constexpr int kMaxEffectNameText = 31;
constexpr int kMaxVendorText = 63;       // vendor and product texts

}  // namespace plug
