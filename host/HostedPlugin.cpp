/*
 * Loads a plug-in library, calls its exported main with a host callback to obtain the plug-in's
 * record, and wraps that record's entry points for opcodes, parameters and processing, with
 * helpers for text queries, names, programs and state built on them. The host callback finds its
 * instance through the record's hostData, or while main runs through a thread-local pointer, and
 * answers host opcodes from that instance's fields, logging parameter changes, idle calls and edit
 * begin/end. After close or a kOpClose dispatch, record_ is null and every wrapper does nothing or
 * answers 0. Free functions at the end find plug-in files by name in folders near the running
 * module.
 */
#include "host/HostedPlugin.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/DynamicLibrary.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"

namespace plug::host {

namespace {

using MainFunction = PluginRecord*(PLUG_CDECL*)(HostCallback);

// The instance whose `main` is running: the plug-in may call back with its
// record before the host has stored itself in `hostData`.
thread_local HostedPlugin* tLoading = nullptr;

// Text replies land in a 512-byte buffer filled with the guard byte, so bytes written past the
// allowed length show up as changed.
constexpr int kTextBufferSize = 512;
constexpr unsigned char kGuardByte = 0xCD;

// A file, not a folder: the source tree's plug-in folders have the plug-ins' names.
bool fileExists(const std::string& path) { return platform::isFile(path); }

// The unsigned char cast keeps tolower defined for bytes above 127.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Only a string that strtol reads to its end counts as a number; leading spaces and a sign are
// accepted, trailing text is not.
bool parseIndex(const std::string& s, int32_t& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0') return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& path, std::string& error,
                                                 int32_t hostVersionAnswer) {
    // The instance holds the library so the plug-in's code stays loaded while its record is in
    // use.
    auto library = std::make_shared<platform::DynamicLibrary>();
    std::string loadError;
    if (!fileExists(path)) {
        error = "no such plug-in file: " + path;
        return nullptr;
    }
    if (!library->open(path, loadError)) {
        error = "cannot load " + path + ": " + loadError;
        return nullptr;
    }
    auto entry = reinterpret_cast<MainFunction>(library->symbol("main"));
    if (!entry) {
        error = path + " is not a plug-in: it exports no main";
        return nullptr;
    }
    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin());
    plugin->library_ = library;
    plugin->path_ = path;
    plugin->hostVersion_ = hostVersionAnswer;
    // Callbacks made during main have no hostData yet; this pointer lets them reach the new
    // instance, and it is cleared right after.
    tLoading = plugin.get();
    PluginRecord* record = entry(&HostedPlugin::hostCallback);
    tLoading = nullptr;
    // On each failure below, the unique_ptr deletes the instance; record_ is still null, so its
    // close sends nothing.
    if (!record) {
        error = path + ": main answered no plug-in";
        return nullptr;
    }
    if (record->signature != kRecordSignature) {
        error = path + ": main answered a record without the plug-in signature";
        return nullptr;
    }
    if (!record->dispatchEntry) {
        error = path + ": main answered a record without a dispatcher entry";
        return nullptr;
    }
    plugin->record_ = record;
    // From here on callbacks find the instance through the record rather than tLoading.
    record->hostData = reinterpret_cast<AbiWord>(plugin.get());
    return plugin;
}

HostedPlugin::~HostedPlugin() { close(); }

// Nulling record_ makes close idempotent, so a later close or the destructor sends no second
// kOpClose.
void HostedPlugin::close() {
    if (!record_) return;
    if (record_->dispatchEntry) record_->dispatchEntry(record_, kOpClose, 0, 0, nullptr, 0.0f);
    record_ = nullptr;
}

AbiWord HostedPlugin::dispatch(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option) {
    if (!record_ || !record_->dispatchEntry) return 0;
    // A close sent through dispatch also forgets the record, matching close().
    if (opcode == kOpClose) {
        const AbiWord answer = record_->dispatchEntry(record_, opcode, index, value, ptr, option);
        record_ = nullptr;
        return answer;
    }
    return record_->dispatchEntry(record_, opcode, index, value, ptr, option);
}

void HostedPlugin::setParameter(int32_t index, float value) {
    if (record_ && record_->applyParameterEntry) record_->applyParameterEntry(record_, index, value);
}

float HostedPlugin::parameter(int32_t index) {
    return record_ && record_->readParameterEntry ? record_->readParameterEntry(record_, index) : 0.0f;
}

void HostedPlugin::processReplace(float** inputs, float** outputs, int32_t frames) {
    if (record_ && record_->replaceEntry) record_->replaceEntry(record_, inputs, outputs, frames);
}

void HostedPlugin::processAdd(float** inputs, float** outputs, int32_t frames) {
    if (record_ && record_->accumulateEntry) record_->accumulateEntry(record_, inputs, outputs, frames);
}

// Prefers replacing; otherwise outputs are zeroed first, so accumulating into them gives the same
// result as replacing.
void HostedPlugin::process(float** inputs, float** outputs, int32_t frames) {
    if (canReplace()) {
        processReplace(inputs, outputs, frames);
        return;
    }
    if (frames > 0) {
        for (int32_t c = 0; c < outputCount(); ++c) std::fill(outputs[c], outputs[c] + frames, 0.0f);
    }
    processAdd(inputs, outputs, frames);
}

// The order is open, sample rate (passed as the float option), block size (passed as the value),
// then processing switched on.
void HostedPlugin::start(double sampleRate, int32_t blockSize) {
    sampleRate_ = sampleRate;
    blockSize_ = blockSize;
    transport_.sampleRate = sampleRate;
    dispatch(kOpOpen);
    dispatch(kOpSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(kOpSetBlockSize, 0, blockSize);
    resume();
}

void HostedPlugin::suspend() { dispatch(kOpSwitchProcessing, 0, 0); }
void HostedPlugin::resume() { dispatch(kOpSwitchProcessing, 0, 1); }

// The first byte is set to '\0' so a plug-in that writes nothing answers empty. A problem is
// reported when no terminator lies within 512 bytes, when the text is longer than `maxChars`, or
// when any byte past the first `maxChars` + 1 changed: with `maxChars` 8, "Gain" passes only if
// bytes 9 onward still hold the guard.
std::string HostedPlugin::probeText(int32_t opcode, int32_t index, int maxChars, std::string& problem,
                                    AbiWord value) {
    unsigned char buffer[kTextBufferSize];
    std::memset(buffer, kGuardByte, sizeof buffer);
    buffer[0] = '\0';
    dispatch(opcode, index, value, buffer);
    problem.clear();
    const void* end = std::memchr(buffer, '\0', sizeof buffer);
    const std::size_t length = end ? static_cast<std::size_t>(static_cast<const unsigned char*>(end) - buffer)
                                   : sizeof buffer;
    if (!end) {
        problem = "not terminated within " + std::to_string(kTextBufferSize) + " bytes";
    } else if (length > static_cast<std::size_t>(maxChars)) {
        problem = std::to_string(length) + " characters, more than " + std::to_string(maxChars);
    } else {
        // The terminator may sit at index `maxChars`; checking starts after it.
        for (std::size_t i = static_cast<std::size_t>(maxChars) + 1; i < sizeof buffer; ++i) {
            if (buffer[i] != kGuardByte) {
                problem = "wrote byte " + std::to_string(i) + ", past the " + std::to_string(maxChars + 1) +
                          " bytes allowed";
                break;
            }
        }
    }
    // At most 511 characters are returned, even from an unterminated buffer.
    return std::string(reinterpret_cast<const char*>(buffer), std::min(length, sizeof buffer - 1));
}

std::string HostedPlugin::text(int32_t opcode, int32_t index, int maxChars, bool* overflow, AbiWord value) {
    std::string problem;
    std::string answer = probeText(opcode, index, maxChars, problem, value);
    if (overflow) *overflow = !problem.empty();
    return answer;
}

// An empty reply triggers the fallback, which briefly selects the program and restores the saved
// one, so the plug-in sees two program changes.
std::string HostedPlugin::programNameAt(int32_t index) {
    std::string name = text(kOpProgramNameAt, index, kMaxProgramNameText);
    if (!name.empty()) return name;
    // Plug-ins without opcode 29 still answer the current program's name.
    const int32_t saved = currentProgram();
    if (saved == index) return programName();
    selectProgram(index);
    name = programName();
    selectProgram(saved);
    return name;
}

// Falls back from effect name to product name to the file name without folder or extension:
// "/x/Overdrive.so" gives "Overdrive"; a name whose only dot leads, such as ".so", is kept whole.
std::string HostedPlugin::displayName() {
    std::string name = effectName();
    if (name.empty()) name = productName();
    if (!name.empty()) return name;
    const auto slash = path_.find_last_of("/\\");
    name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A number is taken as an index only; one out of range answers -1 without trying names. Otherwise
// an exact name match comes first, then one ignoring case and outer spaces.
int32_t HostedPlugin::findParameter(const std::string& nameOrIndex) {
    int32_t index = -1;
    if (parseIndex(nameOrIndex, index)) return index >= 0 && index < parameterCount() ? index : -1;
    for (int32_t i = 0; i < parameterCount(); ++i) {
        if (parameterName(i) == nameOrIndex) return i;
    }
    // Then without regard to case or to the spaces some plug-ins pad names with.
    auto trimmed = [](const std::string& text) {
        const std::size_t first = text.find_first_not_of(' ');
        // A name of only spaces trims to empty.
        return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
    };
    for (int32_t i = 0; i < parameterCount(); ++i) {
        if (lower(trimmed(parameterName(i))) == lower(trimmed(nameOrIndex))) return i;
    }
    return -1;
}

// Program names are compared ignoring case but not spaces.
int32_t HostedPlugin::findProgram(const std::string& nameOrIndex) {
    // Names win over numbers: a program may be called "909".
    for (int32_t i = 0; i < programCount(); ++i) {
        if (lower(programNameAt(i)) == lower(nameOrIndex)) return i;
    }
    int32_t index = -1;
    if (parseIndex(nameOrIndex, index)) return index >= 0 && index < programCount() ? index : -1;
    return -1;
}

// The plug-in receives a writable, terminated copy of the text.
bool HostedPlugin::setParameterText(int32_t index, const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return dispatch(kOpParameterFromText, index, 0, copy.data()) != 0;
}

std::string HostedPlugin::loadReport() {
    // Reports are a few lines; a plug-in answering more is not believed.
    constexpr AbiWord kMaxReport = AbiWord(1) << 20;
    // Two calls: the first, with no buffer, asks for the length; the second passes length + 1 as
    // the value along with the buffer.
    const AbiWord length = dispatch(kOpVendorCall, kVendorCallLoadReport, 0, nullptr);
    if (length <= 0 || length > kMaxReport) return std::string();
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    dispatch(kOpVendorCall, kVendorCallLoadReport, length + 1, text.data());
    // The terminator is forced in case the plug-in filled every byte.
    text.back() = '\0';
    return std::string(text.data());
}

// The plug-in points `data` at its own buffer; the bytes are copied out at once.
std::vector<uint8_t> HostedPlugin::saveState(bool programOnly) {
    void* data = nullptr;
    const AbiWord size = dispatch(kOpSaveState, programOnly ? 1 : 0, 0, &data);
    if (size <= 0 || !data) return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The plug-in gets a writable buffer of its own; an empty state passes a null pointer with size 0.
AbiWord HostedPlugin::loadState(const std::vector<uint8_t>& bytes, bool programOnly) {
    std::vector<uint8_t> copy = bytes;
    return dispatch(kOpLoadState, programOnly ? 1 : 0, static_cast<AbiWord>(copy.size()),
                    copy.empty() ? nullptr : copy.data());
}

// The instance is found through hostData, then through tLoading; with neither, only the version
// query is answered, as 2400.
AbiWord PLUG_CDECL HostedPlugin::hostCallback(PluginRecord* record, int32_t opcode, int32_t index, AbiWord value,
                                              void* ptr, float option) {
    HostedPlugin* host = nullptr;
    if (record && record->hostData) host = reinterpret_cast<HostedPlugin*>(record->hostData);
    if (!host) host = tLoading;
    if (!host) return opcode == kHostVersion ? 2400 : 0;
    return host->answer(opcode, index, value, ptr, option);
}

AbiWord HostedPlugin::answer(int32_t opcode, int32_t index, AbiWord value, void* ptr, float option) {
    switch (opcode) {
        case kHostParameterChanged:
            log_.parameterChanges.push_back({index, option});
            return 0;
        case kHostVersion:
            return hostVersion_;
        case kHostIdle:
            ++log_.idleCalls;
            return 0;
        case kHostPinConnected:
            // A nonzero value asks about an output pin. With two connected outputs, index 1
            // answers 0 (connected) and index 2 answers 1.
            return index < (value ? connectedOutputs_ : connectedInputs_) ? 0 : 1;  // 0 means connected
        case kHostRequestEvents:
            ++log_.eventRequests;
            return 1;
        case kHostTransport:
            // The pointer is to this instance's transport_ and stays valid while the instance
            // lives.
            return reinterpret_cast<AbiWord>(&transport_);
        case kHostSampleRate:
            return static_cast<AbiWord>(sampleRate_);
        case kHostBlockSize:
            return blockSize_;
        case kHostNeedsIdle:
            return 1;
        case kHostResizeWindow:
            log_.resizeWidth = index;
            log_.resizeHeight = static_cast<int32_t>(value);
            return 1;
        case kHostReplaceOrAccumulate:
            return 2;  // replacing
        case kHostProcessLevel:
            return 1;  // user thread
        case kHostVendorText:
            // The text is copied into the plug-in's buffer; a null buffer answers 0.
            if (ptr) std::strcpy(static_cast<char*>(ptr), "Plugsuite");
            return ptr ? 1 : 0;
        case kHostProductText:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "plughost");
            return ptr ? 1 : 0;
        case kHostVendorVersion:
            return 1100;
        // Exact, case-sensitive matches against the listed capability words answer 1; anything
        // else answers 0.
        case kHostSupports: {
            const char* word = static_cast<const char*>(ptr);
            if (!word) return 0;
            static const char* const kSupported[] = {"sendZalEvents", "sendZalMidiEvent", "sendZalTimeInfo",
                                                     "sizeWindow", "supplyIdle"};
            for (const char* s : kSupported) {
                if (std::strcmp(word, s) == 0) return 1;
            }
            return 0;
        }
        case kHostLanguage:
            return 1;  // English
        case kHostUpdateDisplay:
            return 1;
        case kHostBeginEdit:
            log_.beginEdits.push_back(index);
            return 1;
        case kHostEndEdit:
            log_.endEdits.push_back(index);
            return 1;
        default:
            return 0;
    }
}

const char* pluginExtension() {
#ifdef _WIN32
    return ".dll";
#else
    return ".so";
#endif
}

// moduleFolder is joined straight to "plugins", and its last character is dropped for the tool's
// own folder: "/opt/tool/" gives "/opt/tool/plugins", "/opt/tool/../plugins" and "/opt/tool". An
// empty folder gives "plugins", ".." plus separator plus "plugins", and ".".
std::vector<std::string> pluginFolders() {
    const std::string folder = platform::moduleFolder();
    const char sep = platform::pathSeparator();
    const std::string own = folder.empty() ? std::string(".") : folder.substr(0, folder.size() - 1);
    return {folder + "plugins", folder + ".." + sep + "plugins", own};
}

std::vector<std::string> pluginFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const std::string& file : platform::filesIn(folder)) {
        if (platform::fileExtension(file) == pluginExtension()) files.push_back(file);
    }
    return files;
}

// Tries the path as given, then name plus this platform's extension in each plugin folder, then in
// the current directory, then a case-insensitive scan; "Overdrive.dll" on Linux becomes a search
// for "Overdrive.so". If nothing matches, the given text comes back unchanged so load reports it
// missing.
std::string resolvePluginPath(const std::string& given) {
    if (fileExists(given)) return given;
    // A library's file name without a folder ("Overdrive.so", "Overdrive.dll")
    // names the plug-in beside the tool.
    std::string nameOrPath = given;
    const std::string givenExtension = lower(platform::fileExtension(given));
    if (platform::fileName(given) == given &&
        (givenExtension == ".so" || givenExtension == ".dll" || givenExtension == ".dylib")) {
        nameOrPath = platform::fileStem(given);
    }
    const std::string extension = pluginExtension();
    const char sep = platform::pathSeparator();
    const std::vector<std::string> folders = pluginFolders();
    for (const std::string& folder : folders) {
        const std::string candidate = folder + sep + nameOrPath + extension;
        if (fileExists(candidate)) return candidate;
    }
    // Relative to the current directory.
    if (fileExists(nameOrPath + extension)) return nameOrPath + extension;
    // Names are found whatever their case ("tierpress" is Tierpress).
    const std::string wanted = lower(nameOrPath + extension);
    // Only files with this platform's extension are compared, whatever their case.
    for (const std::string& folder : folders) {
        for (const std::string& file : pluginFilesIn(folder)) {
            if (lower(platform::fileName(file)) == wanted) return file;
        }
    }
    return given;
}

}  // namespace plug::host
