// Identity: the record's fields, the fixed answers and every text the plug-in
// writes into host buffers.
#include <cmath>
#include <cstring>

#include "host/ValidateChecks.h"

namespace plug::host {

namespace {

// Every flag bit the checks know; any other set bit in featureFlags fails the record check.
constexpr int32_t kKnownFlags = kFlagHasEditor | kFlagReportsClipping | kFlagHasMeter | kFlagCanMono |
                                kFlagCanReplace | kFlagStateChunks | kFlagInstrument | kFlagSilentWhenStopped |
                                kFlagAsynchronous | kFlagExternalBuffer;
// Largest input or output count the record may give.
constexpr int32_t kMaxChannels = 64;

// Eight upper-case hex digits after 0x, so 255 becomes 0x000000FF.
std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Tests the record field by field, going on after each failure: signature, entry functions, counts
// within range, only known flags, an effect with inputs, zeroed reserved fields, latency, rate
// ratio, owner, id and version. It then starts the plug-in, steps through every program, and
// checks that hostData kept its value and that an instrument reports the instrument category.
void checkRecord(CheckContext& ctx) {
    auto plugin = ctx.load();
    if (!plugin) return;
    const PluginRecord& r = *plugin->record();
    if (r.signature != kRecordSignature) ctx.fail("signature " + hex(static_cast<uint32_t>(r.signature)));
    // The four entries every plug-in needs; the replacing entry is required only when
    // kFlagCanReplace announces it.
    if (!r.dispatchEntry || !r.accumulateEntry || !r.applyParameterEntry || !r.readParameterEntry) {
        ctx.fail("an entry function is null");
    }
    if ((r.featureFlags & kFlagCanReplace) && !r.replaceEntry) ctx.fail("replacing announced but its entry is null");
    if (r.programCount < 0) ctx.fail("negative program count " + std::to_string(r.programCount));
    if (r.parameterCount < 0) ctx.fail("negative parameter count " + std::to_string(r.parameterCount));
    if (r.inputCount < 0 || r.inputCount > kMaxChannels) ctx.fail("input count " + std::to_string(r.inputCount));
    // At least one output is required, while inputs may be zero for an instrument.
    if (r.outputCount < 1 || r.outputCount > kMaxChannels) ctx.fail("output count " + std::to_string(r.outputCount));
    if (r.featureFlags & ~kKnownFlags) {
        ctx.fail("undefined flag bits " + hex(static_cast<uint32_t>(r.featureFlags & ~kKnownFlags)));
    }
    if (!(r.featureFlags & kFlagInstrument) && r.inputCount < 1) ctx.fail("an effect without inputs");
    if (r.reserved1 != 0 || r.reserved2 != 0) ctx.fail("reserved words are not zero");
    for (uint8_t b : r.reserved3) {
        if (b != 0) {
            ctx.fail("reserved tail of the record is not zero");
            break;
        }
    }
    if (r.latencySamples < 0) ctx.fail("negative latency " + std::to_string(r.latencySamples));
    uint32_t ratioBits;
    // The float's bits are copied out and compared, so only an exact 1.0 passes; any other value
    // fails, even one that rounds close to it.
    std::memcpy(&ratioBits, &r.rateRatio, sizeof ratioBits);
    if (ratioBits != 0x3F800000u) ctx.fail("rate ratio bits " + hex(ratioBits) + ", not 1.0");
    if (!r.owner) ctx.fail("owner is null");
    if (r.pluginId == kDefaultPluginId) ctx.fail("plug-in id was never set ('NoEf')");
    if (r.pluginVersion <= 0) ctx.fail("plug-in version " + std::to_string(r.pluginVersion));
    const AbiWord hostData = r.hostData;
    // Exercise the plug-in a little; the host's word must stay untouched.
    plugin->start(44100.0, 512);
    for (int32_t p = 0; p < plugin->programCount(); ++p) plugin->selectProgram(p);
    if (plugin->record()->hostData != hostData) ctx.fail("the plug-in changed the host's data word");
    // The category is tested only for instruments; an effect's answer is not checked.
    const int32_t category = static_cast<int32_t>(plugin->dispatch(kOpCategory));
    if ((r.featureFlags & kFlagInstrument) && category != kCategoryInstrument) {
        ctx.fail("instrument answers category " + std::to_string(category));
    }
    ctx.note("id " + hex(static_cast<uint32_t>(r.pluginId)) + ", " + std::to_string(r.programCount) + " programs, " +
             std::to_string(r.parameterCount) + " parameters, " + std::to_string(r.inputCount) + " in, " +
             std::to_string(r.outputCount) + " out, flags " + hex(static_cast<uint32_t>(r.featureFlags)));
}

// Four opcodes must give fixed answers, each call passing a zeroed 256-byte buffer as its pointer
// argument. Then four boolean opcodes, and can-automate for each parameter, must answer 0 or 1.
void checkFixedAnswers(CheckContext& ctx) {
    auto plugin = ctx.load();
    if (!plugin) return;
    struct Expect {
        int32_t opcode;
        AbiWord answer;
        const char* what;
    };
    const Expect expects[] = {
        {kOpIdentify, kIdentifyAnswer, "identify (22)"},
        {kOpInterfaceVersion, 2200, "interface version (58)"},
        {kOpCurrentMidiProgram, -1, "current MIDI program (63)"},
        {kOpProgramCategoryCount, 1, "program category count (28)"},
    };
    for (const Expect& e : expects) {
        char scratch[256] = {};
        const AbiWord answer = plugin->dispatch(e.opcode, 0, 0, scratch);
        if (answer != e.answer) {
            ctx.fail(std::string(e.what) + " answered " + std::to_string(answer) + ", expected " +
                     std::to_string(e.answer));
        }
    }
    // Boolean answers are 0 or 1.
    const int32_t booleans[] = {kOpKeysRequired, kOpProgramChangeBegins, kOpProgramChangeEnds, kOpMidiProgramsChanged};
    for (int32_t op : booleans) {
        const AbiWord a = plugin->dispatch(op);
        if (a != 0 && a != 1) ctx.fail("opcode " + std::to_string(op) + " answered " + std::to_string(a));
    }
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        const AbiWord a = plugin->dispatch(kOpCanAutomate, i);
        if (a != 0 && a != 1) ctx.fail("can-automate of parameter " + std::to_string(i) + " answered " + std::to_string(a));
    }
}

// First, for every program, or once when there are none, each parameter's name, unit and display
// text must probe without a problem, and names must be non-empty in program 0. Then each parameter
// is set to six values across 0..1; its display text must probe cleanly and its read-back value
// must be finite and within 0..1.
void checkParameterTexts(CheckContext& ctx) {
    auto plugin = ctx.load();
    if (!plugin) return;
    plugin->start(44100.0, 512);
    const float probes[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, static_cast<float>(ctx.uniform(0.0, 1.0))};
    // p == 0 runs the loop once for a plug-in without programs, without selecting any.
    for (int32_t p = 0; p < plugin->programCount() || p == 0; ++p) {
        if (plugin->programCount() > 0) plugin->selectProgram(p);
        for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
            std::string problem;
            const std::string where = " of parameter " + std::to_string(i) + " (program " + std::to_string(p) + ")";
            const std::string name = plugin->probeText(kOpParameterName, i, kMaxLabelText, problem);
            if (!problem.empty()) ctx.fail("name" + where + ": " + problem);
            // Names must be non-empty in program 0; later programs only need to probe cleanly.
            if (p == 0 && name.empty()) ctx.fail("empty name" + where);
            plugin->probeText(kOpParameterUnit, i, kMaxLabelText, problem);
            if (!problem.empty()) ctx.fail("unit" + where + ": " + problem);
            plugin->probeText(kOpParameterText, i, kMaxDisplayText, problem);
            if (!problem.empty()) ctx.fail("display text" + where + ": " + problem);
        }
    }
    // Every parameter over its range, the texts staying within their width.
    for (int32_t i = 0; i < plugin->parameterCount(); ++i) {
        for (float v : probes) {
            plugin->setParameter(i, v);
            std::string problem;
            const std::string text = plugin->probeText(kOpParameterText, i, kMaxDisplayText, problem);
            if (!problem.empty()) {
                ctx.fail("display text of parameter " + std::to_string(i) + " at " + std::to_string(v) + " \"" + text +
                         "\": " + problem);
            }
            const float back = plugin->parameter(i);
            if (!std::isfinite(back) || back < 0.0f || back > 1.0f) {
                ctx.fail("parameter " + std::to_string(i) + " set to " + std::to_string(v) + " reads back " +
                         std::to_string(back));
            }
        }
    }
}

// For each program the name by index (29) and the current name after selecting it (5) must probe
// without a problem, and selecting must make it current. Then program 0 is given a 400-character
// name and its name must still probe cleanly.
void checkProgramNames(CheckContext& ctx) {
    auto plugin = ctx.load();
    if (!plugin) return;
    for (int32_t p = 0; p < plugin->programCount(); ++p) {
        std::string problem;
        plugin->probeText(kOpProgramNameAt, p, kMaxProgramNameText, problem);
        if (!problem.empty()) ctx.fail("name of program " + std::to_string(p) + " (29): " + problem);
        plugin->selectProgram(p);
        if (plugin->currentProgram() != p) ctx.fail("program " + std::to_string(p) + " cannot be selected");
        plugin->probeText(kOpProgramName, 0, kMaxProgramNameText, problem);
        if (!problem.empty()) ctx.fail("name of program " + std::to_string(p) + " (5): " + problem);
    }
    // A long new name is cut to the name field.
    if (plugin->programCount() > 0) {
        plugin->selectProgram(0);
        // A std::string gives a writable, null-terminated buffer, so the plug-in receives a
        // pointer to 400 characters.
        std::string longName(400, 'x');
        plugin->dispatch(kOpRenameProgram, 0, 0, &longName[0]);
        std::string problem;
        plugin->probeText(kOpProgramName, 0, kMaxProgramNameText, problem);
        if (!problem.empty()) ctx.fail("after renaming with 400 characters: " + problem);
    }
}

// Probes effect name, error text, vendor and product within their widths, failing on each problem,
// and notes the non-empty texts joined by commas.
void checkIdentityTexts(CheckContext& ctx) {
    auto plugin = ctx.load();
    if (!plugin) return;
    struct Probe {
        int32_t opcode;
        int maxChars;
        const char* what;
    };
    const Probe probes[] = {
        {kOpEffectName, kMaxEffectNameText, "effect name (45)"},
        {kOpErrorText, kMaxVendorText, "error text (46)"},
        {kOpVendorName, kMaxVendorText, "vendor (47)"},
        {kOpProductName, kMaxVendorText, "product (48)"},
    };
    std::string names;
    for (const Probe& p : probes) {
        std::string problem;
        const std::string text = plugin->probeText(p.opcode, 0, p.maxChars, problem);
        if (!problem.empty()) ctx.fail(std::string(p.what) + ": " + problem);
        if (!text.empty()) names += (names.empty() ? "" : ", ") + text;
    }
    ctx.note(names);
}

}  // namespace

// Facts and level are ignored; the same five checks are listed for every plug-in.
std::vector<Check> identityChecks(const PluginFacts&, int) {
    return {
        {"record fields", checkRecord},
        {"fixed answers (22, 28, 58, 63) and boolean answers", checkFixedAnswers},
        {"parameter names, units and display texts", checkParameterTexts},
        {"program names", checkProgramNames},
        {"effect, vendor and product texts", checkIdentityTexts},
    };
}

}  // namespace plug::host
