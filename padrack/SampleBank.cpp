/*
 * Holds one drum kit for playback: a note-by-velocity table of samples, a map from each pad to a
 * table entry, voice groups and per-pad sounding flags. loadKit parses a kit file, loads or shares
 * each named sound file, converts it to the bank rate and fills the table. It reuses a kit from
 * the shared kit cache when that kit's files are unchanged. A load and a render exclude each
 * other: beginLoad raises a counter and waits out any running render, and enterRender backs off
 * while the counter is raised.
 */
#include "padrack/SampleBank.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

#include "padrack/FileStream.h"
#include "padrack/KitCache.h"
#include "padrack/KitTokenizer.h"
#include "padrack/RateConverter.h"
#include "padrack/SampleCache.h"
#include "padrack/SoundFile.h"
#include "platform/FileSystem.h"

namespace plug {

namespace {

const char kKitHeader[] = "zal samples";
constexpr std::size_t kHeaderLength = 128;
constexpr std::size_t kLineLength = 256;
// The reason a cancelled load gives, never shown.
const char kCancelled[] = "cancelled";
// Refusals kept in a report; a kit naming thousands of missing files lists the first.
constexpr std::size_t kMaxReportedRefusals = 64;
// Floats a sound file's own read block takes (64 KiB).
constexpr int64_t kScratchFloats = 16384;

// A kit of its own with nothing in it, to be filled; null when memory is short.
std::shared_ptr<KitContents> newKit() {
    // Uses nothrow new, so a failed allocation gives null; every pad starts unmapped (-1).
    std::shared_ptr<KitContents> kit(new (std::nothrow) KitContents());
    if (kit) kit->padMap.fill(-1);
    return kit;
}

// The one empty kit that is never changed, for a bank that could get no kit of its own.
std::shared_ptr<KitContents> noKit() {
    // Built once, on first use.
    static KitContents none = [] {
        KitContents k;
        k.padMap.fill(-1);
        return k;
    }();
    // The no-op deleter keeps any shared pointer from ever deleting this static kit.
    return std::shared_ptr<KitContents>(&none, [](KitContents*) {});
}

std::shared_ptr<KitContents> newKitOrNone() {
    std::shared_ptr<KitContents> kit = newKit();
    return kit ? kit : noKit();
}

std::unique_ptr<float[]> allocateFloats(int64_t count) {
    // A zero or negative count gives null, which the callers take as out of memory.
    if (count <= 0) return nullptr;
    return std::unique_ptr<float[]>(new (std::nothrow) float[static_cast<std::size_t>(count)]);
}

}  // namespace

SampleBank::SampleBank() {
    // Starts with the shared empty kit, so queries never meet a null kit.
    kit_ = noKit();
    for (auto& flag : padSounding_) flag.store(0, std::memory_order_relaxed);
    for (VoiceGroup& group : groups_) group.attachPool(&pool_);
}

SampleBank::~SampleBank() = default;

// Load exclusion ---------------------------------------------------------------

void SampleBank::beginLoad() {
    // Raises the counter before waiting, so a render that starts after this sees it and backs off.
    // The loop ends once a render already running leaves.
    loadDepth_.fetch_add(1, std::memory_order_seq_cst);
    while (renderInProgress_.load(std::memory_order_seq_cst)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void SampleBank::endLoad() {
    // Release: the finished bank is visible to the render that next sees the counter at 0.
    if (loadDepth_.load(std::memory_order_relaxed) > 0) loadDepth_.fetch_sub(1, std::memory_order_release);
}

bool SampleBank::isLoading() const { return loadDepth_.load(std::memory_order_acquire) > 0; }

bool SampleBank::enterRender() {
    // Sets the flag before reading the counter. Both sides use sequentially consistent order, so
    // either the loader sees the flag or the render sees the counter, never neither.
    renderInProgress_.store(true, std::memory_order_seq_cst);
    if (loadDepth_.load(std::memory_order_seq_cst) > 0) {
        renderInProgress_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void SampleBank::leaveRender() {
    // Release: everything the render did happens before the loader's wait ends.
    renderInProgress_.store(false, std::memory_order_release);
}

// Queries --------------------------------------------------------------------

const KitSample* SampleBank::sampleFor(int32_t note, int32_t velocity) const {
    // The index is note * 128 + velocity; for example, note 36 at velocity 100 reads entry 4708.
    if (note < 0 || note >= kNoteCount || velocity < 0 || velocity >= 128) return nullptr;
    return kit_->table[static_cast<std::size_t>(note * 128 + velocity)];
}

const KitSample* SampleBank::padSample(int32_t pad) const {
    if (pad < 0 || pad >= kPadCount || kit_->padMap[pad] < 0) return nullptr;
    const KitSample* sample = kit_->table[static_cast<std::size_t>(kit_->padMap[pad])];
    // A pad whose entry has no sample data counts as empty.
    return sample && sample->data ? sample : nullptr;
}

int32_t SampleBank::padMapEntry(int32_t pad) const { return pad >= 0 && pad < kPadCount ? kit_->padMap[pad] : -1; }

VoiceGroup* SampleBank::voiceGroup(int32_t index) {
    return index >= 0 && index < kGroupCount ? &groups_[static_cast<std::size_t>(index)] : nullptr;
}

void SampleBank::setPadSounding(int32_t pad, bool sounding) {
    // Relaxed: a display flag; nothing is published through it.
    if (pad >= 0 && pad < kPadCount) padSounding_[pad].store(sounding ? 1 : 0, std::memory_order_relaxed);
}

bool SampleBank::padSounding(int32_t pad) const {
    return pad >= 0 && pad < kPadCount && padSounding_[pad].load(std::memory_order_relaxed) != 0;
}

// Loading ----------------------------------------------------------------------

bool SampleBank::isSafeKitName(const std::string& name) {
    // Refuses an empty or overlong name, any slash, backslash or colon, and any "..".
    if (name.empty() || name.size() > kMaxKitNameLength) return false;
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

int32_t SampleBank::loadKit(const std::string& libraryFolder, const std::string& name) {
    // Clears a cancel left over from an earlier load; parseKit and readSample poll this flag.
    cancel_.store(false, std::memory_order_relaxed);
    loadedKitName_ = name.substr(0, kMaxKitNameLength);
    // Resets the lamps and voice groups before the table changes. The groups hold
    // kLoadedGroupLimit until configureGroups applies the kit's own limits.
    for (int32_t pad = 0; pad < kPadCount; ++pad) setPadSounding(pad, false);
    for (VoiceGroup& group : groups_) {
        group.reset();
        group.setLimit(kLoadedGroupLimit);
    }
    // The old kit goes first, so two kits are never held at once.
    kit_ = noKit();
    kit_ = newKit();
    // When memory is short, the bank keeps the empty kit and clears the name.
    if (!kit_) {
        kit_ = noKit();
        loadedKitName_.clear();
        return 0;
    }
    kit_->report.kitName = loadedKitName_;
    // An unacceptable name still leaves a fresh kit whose report carries the problem.
    if (!isSafeKitName(name)) {
        kit_->report.problem = "not a kit name";
        return 0;
    }
    const FilePath kitPath = FilePath::join(libraryFolder, name);
    KitKey key;
    key.folder = libraryFolder;
    key.rate = bankRate_;
    // The kit file's stamp keys the cache; a kit without one is neither looked up nor stored.
    const bool keyed = platform::fileStamp(kitPath.text(), key.kit);
    if (keyed) {
        // Another instance holds this kit, made from the same files: it is shared.
        std::shared_ptr<KitContents> shared = KitCache::shared().find(key);
        // A cached kit is taken only when every file it read still has its old stamp and each file
        // that was missing is still missing.
        if (shared && filesUnchanged(*shared)) {
            kit_ = shared;
            configureGroups();
            return kit_->sampleCount;
        }
    }
    kit_->sampleCount = parseKit(kitPath, libraryFolder);
    kit_->report.kitName = loadedKitName_;
    if (kit_->report.abandoned) {
        // A cancelled load leaves nothing half-made, and is not taken for the kit.
        KitReport report = kit_->report;
        // Keeps the report but clears its record count; the partial kit is dropped first.
        report.records = 0;
        kit_ = noKit();
        kit_ = newKitOrNone();
        // Only a kit of its own takes the report, so the shared empty kit is never written.
        if (kit_ != noKit()) kit_->report = report;
        loadedKitName_.clear();
        return 0;
    }
    // Pads are mapped once the table holds only accepted samples.
    rebuildPadMap();
    configureGroups();
    for (int32_t pad = 0; pad < kPadCount; ++pad) kit_->report.padsLoaded += padSample(pad) ? 1 : 0;
    // kit_ takes whatever the cache answers for this key.
    if (keyed) kit_ = KitCache::shared().insert(key, kit_);
    return kit_->sampleCount;
}

bool SampleBank::filesUnchanged(const KitContents& kit) {
    for (const auto& file : kit.files) {
        platform::FileStamp now;
        const bool there = platform::fileStamp(file.first, now);
        // An empty canonical path marks a file that was missing when the kit was read. A file
        // appearing or vanishing, or a changed stamp, fails the check.
        if (there != !file.second.canonicalPath.empty() || (there && !(now == file.second))) return false;
    }
    return true;
}

const std::string& SampleBank::refusedPadName(int32_t pad) const {
    static const std::string kNone;
    // Only a pad with no playable sample has a refused name; any other pad gets the empty string.
    if (pad < 0 || pad >= kPadCount || padSample(pad)) return kNone;
    return kit_->refusedPadNames[static_cast<std::size_t>(pad)];
}

int32_t SampleBank::parseKit(const FilePath& kitPath, const std::string& libraryFolder) {
    // Resets the per-load tallies: floats counted, data already counted, and paths already
    // recorded.
    kitFloats_ = 0;
    kitData_.clear();
    kitPaths_.clear();
    FileStream stream(kitPath);
    if (!stream.open(FileStream::kRead)) {
        const int error = stream.lastError();
        // The stream's error picks the problem text; any other error reads as not found.
        kit_->report.problem = error == EINVAL ? "not a regular file" : error == ENODATA ? "empty file" : "not found";
        return 0;
    }
    const int64_t size = stream.size();
    // A kit file above kMaxKitFileBytes is refused before any parsing.
    if (size > kMaxKitFileBytes) {
        kit_->report.problem = "larger than " + std::to_string(kMaxKitFileBytes >> 20) + " MiB";
        return 0;
    }
    // A negative size or a failed rewind means the file cannot be read.
    if (size < 0 || stream.seek(0, 0) != 0) {
        kit_->report.problem = "cannot be read";
        return 0;
    }
    KitTokenizer tokens(stream);
    std::string header;
    std::string title;
    std::string folder;
    std::string heading;
    if (!tokens.readText(kHeaderLength, header) || header != kKitHeader) {
        kit_->report.problem = "not a kit file";
        return 0;
    }
    if (!tokens.readText(kLineLength, title) || !tokens.readText(kLineLength, folder) ||
        !tokens.readText(kLineLength, heading)) {
        kit_->report.problem = "damaged kit heading";
        return 0;
    }
    const std::string nativeFolder = FilePath::nativeSeparators(folder);
    // A relative sample folder is joined to the library folder; an absolute one is used as it
    // stands.
    const std::string sampleFolder = FilePath::isAbsoluteFolder(folder)
                                         ? nativeFolder
                                         : FilePath::join(libraryFolder, nativeFolder).text();
    int32_t accepted = 0;
    // Reads records until one fails to parse or the file ends, checking for cancel before each
    // record.
    for (;;) {
        if (cancel_.load(std::memory_order_relaxed)) {
            kit_->report.abandoned = true;
            break;
        }
        std::unique_ptr<KitSample> sample = readRecord(tokens);
        if (!sample) break;
        const std::string refusal = loadSampleData(*sample, sampleFolder);
        if (!refusal.empty()) {
            // A refused sample costs its record only: the kit goes on.
            if (refusal == kCancelled) {
                kit_->report.abandoned = true;
                break;
            }
            // Keeps the first refused name for each pad, for refusedPadName.
            if (sample->pad >= 0 && sample->pad < kPadCount && kit_->refusedPadNames[sample->pad].empty()) {
                kit_->refusedPadNames[static_cast<std::size_t>(sample->pad)] = sample->name;
            }
            // Only the first kMaxReportedRefusals refusals are listed; the rest are still skipped.
            if (kit_->report.refused.size() < kMaxReportedRefusals) {
                kit_->report.refused.push_back({sample->pad, sample->name, sample->fileName, refusal});
            }
            continue;
        }
        // A later record overwrites earlier ones in any table cells they share.
        enterIntoTable(sample.get());
        kit_->owned.push_back(std::move(sample));
        ++accepted;
    }
    stream.close();
    // Samples whose every cell was overwritten are freed here.
    dropUnreferencedSamples();
    kit_->report.records = accepted;
    kit_->report.sampleFloats = kitFloats_;
    return accepted;
}

std::unique_ptr<KitSample> SampleBank::readRecord(KitTokenizer& tokens) {
    std::unique_ptr<KitSample> s(new (std::nothrow) KitSample());
    if (!s) return nullptr;
    const int32_t pad = tokens.readInteger();
    // A pad number below 1 ends the records; pads are stored from 0, so pad 1 becomes 0.
    if (pad < 1) return nullptr;
    s->pad = pad - 1;
    s->start = tokens.readInteger();
    if (s->start < 0) return nullptr;
    s->length = tokens.readInteger();
    // An out-of-range length becomes 0, which readSample reads as running to the file's end.
    if (s->length < 0 || s->length >= kLengthLimit) s->length = 0;
    s->rootNote = tokens.readInteger();
    if (s->rootNote < 1 || s->rootNote > 127) return nullptr;
    if (!tokens.readText(KitSample::kMaxNameLength, s->name)) return nullptr;
    if (!tokens.readText(KitSample::kMaxFileNameLength, s->fileName)) return nullptr;

    s->velocityLow = tokens.readInteger();
    s->velocityHigh = tokens.readInteger();
    if (s->velocityLow < 1 || s->velocityLow > 127 || s->velocityHigh < 1 || s->velocityHigh > 127 ||
        s->velocityLow > s->velocityHigh) {
        // A bad velocity range falls back to velocities 1-127.
        s->velocityLow = 1;
        s->velocityHigh = 127;
    }
    s->noteLow = tokens.readInteger();
    s->noteHigh = tokens.readInteger();
    // Unless 1 <= noteLow <= rootNote <= noteHigh, the sample plays on its root note only; for
    // example, 40 with root 36 gives notes 36-36.
    if (!(s->noteLow >= 1 && s->noteLow <= s->rootNote && s->rootNote <= s->noteHigh)) {
        s->noteLow = s->noteHigh = s->rootNote;
    }
    // The format does not bound the top note; the table ends at note 127.
    if (s->noteHigh > kNoteCount - 1) s->noteHigh = kNoteCount - 1;
    s->levelLeft = tokens.readDecimal();
    // Levels outside (0, 8), NaN included, become 1.
    if (!(s->levelLeft > 0.0 && s->levelLeft < 8.0)) s->levelLeft = 1.0;
    s->levelRight = tokens.readDecimal();
    if (!(s->levelRight > 0.0 && s->levelRight < 8.0)) s->levelRight = 1.0;
    s->group = tokens.readInteger();
    if (s->group < 0) s->group = 0;
    s->groupLimit = tokens.readInteger();
    // A limit below 1 becomes 0, which configureGroups skips.
    if (s->groupLimit < 1) s->groupLimit = 0;
    // A record cut short by the end of the file is not a record.
    if (tokens.atEnd()) return nullptr;
    return s;
}

std::string SampleBank::loadSampleData(KitSample& sample, const std::string& sampleFolder) {
    const FilePath path = FilePath::join(sampleFolder, FilePath::nativeSeparators(sample.fileName));
    SampleKey key;
    key.start = sample.start;
    key.length = sample.length;
    key.rate = bankRate_;
    std::shared_ptr<const SampleData> data;
    const bool stamped = platform::fileStamp(path.text(), key.file);
    // Each distinct path is recorded once, with its stamp, or an empty stamp when the file is
    // missing, for filesUnchanged.
    if (kitPaths_.insert(path.text()).second) {
        kit_->files.emplace_back(path.text(), stamped ? key.file : platform::FileStamp());
    }
    // Only a stamped file uses the shared sample cache, keyed by file, start, length and bank
    // rate.
    if (stamped) data = SampleCache::shared().find(key);
    if (!data) {
        SoundFile file(path);
        if (!file.open()) return file.refusal().empty() ? std::string("cannot be read") : file.refusal();
        std::shared_ptr<SampleData> loaded;
        const std::string refusal = readSample(file, sample.start, sample.length, loaded);
        if (!refusal.empty()) return refusal;
        data = stamped ? SampleCache::shared().insert(key, std::move(loaded)) : std::move(loaded);
    }
    // Counted once in this kit however many records name it.
    if (std::find(kitData_.begin(), kitData_.end(), data.get()) == kitData_.end()) {
        // Refuses a sample when its new data would push the kit past kMaxKitFloats.
        if (kitFloats_ + data->floats() > kMaxKitFloats) return "over the kit's memory budget";
        kitFloats_ += data->floats();
        kitData_.push_back(data.get());
    }
    // This aliasing pointer points at the frames but keeps the whole SampleData alive.
    sample.data = std::shared_ptr<const float[]>(data, data->frames.get());
    // The length becomes the stored frame count; a start beyond it falls back to 0.
    sample.length = static_cast<int32_t>(data->length);
    sample.stereo = data->channels == 2;
    if (sample.start > sample.length) sample.start = 0;
    return std::string();
}

// Reads the frames and converts them to the bank's rate block by block, so
// the load holds the converted sample and a few blocks. The resampler
// converts by at most a factor of four; a larger ratio (a 44.1 kHz kit at a
// 192 kHz host, say) runs in steps of four and one for the rest, so the
// sample keeps its pitch and length. Where no conversion can be made the
// sample keeps the file's rate.
std::string SampleBank::readSample(SoundFile& file, int64_t start, int64_t length, std::shared_ptr<SampleData>& out) {
    const int32_t channels = file.channels();
    if (channels != 1 && channels != 2) return std::to_string(channels) + " channels (one or two are played)";
    const int64_t available = file.frameCount() - start;
    if (file.frameCount() <= 0) return "no sample frames";
    if (available <= 0) return "starts beyond its " + std::to_string(file.frameCount()) + " frames";
    if (file.seekFrame(start) < 0) return "cannot be read";
    // A zero or overlong length reads to the file's end.
    if (length == 0 || length > available) length = available;
    if (length > SoundFile::kMaxFrames) return "longer than 2^28 frames";

    RateConverter converter;
    const bool converting = converter.plan(file.sampleRate(), bankRate_, length, channels);
    const int64_t frames = converting ? converter.outputFrames() : length;
    const int64_t blockFloats = int64_t{kReadBlockFrames} * channels;
    // The budget counts the converter's blocks, the read block and the sound file's own scratch.
    // For example, two stereo steps take 2 x 4101 x 2 floats plus the read block plus 16384.
    const int64_t scratch = (converting ? converter.scratchFloats() + blockFloats : 0) + kScratchFloats;
    if (frames > SoundFile::kMaxFrames || kitFloats_ + frames * channels + scratch > kMaxKitFloats) {
        return "over the kit's memory budget";
    }
    std::shared_ptr<SampleData> data(new (std::nothrow) SampleData());
    if (!data) return "out of memory";
    data->frames = allocateFloats(frames * channels);
    std::unique_ptr<float[]> block = converting ? allocateFloats(blockFloats) : nullptr;
    // If either allocation fails, the sample is refused.
    if (!data->frames || (converting && !block)) return "out of memory";
    for (int64_t done = 0; done < length;) {
        if (cancel_.load(std::memory_order_relaxed)) return kCancelled;
        const int32_t n = static_cast<int32_t>(length - done < kReadBlockFrames ? length - done : kReadBlockFrames);
        // Without conversion, frames go straight to their place in the output; with conversion,
        // they pass through the read block.
        float* target = converting ? block.get() : data->frames.get() + done * channels;
        if (file.readFrames(n, target) != n) return "cannot be read to its end";
        if (converting && !converter.push(target, n, data->frames.get())) return "out of memory";
        done += n;
    }
    file.close();
    // The converter must have written exactly the planned number of frames.
    if (converting && converter.written() != frames) return "rate conversion failed";
    data->length = frames;
    data->channels = channels;
    out = std::move(data);
    return std::string();
}

void SampleBank::enterIntoTable(KitSample* sample) {
    // Fills every cell of the note and velocity ranges; for example, notes 36-37 with velocities
    // 1-127 fill 254 cells.
    for (int32_t note = sample->noteLow; note <= sample->noteHigh; ++note) {
        for (int32_t velocity = sample->velocityLow; velocity <= sample->velocityHigh; ++velocity) {
            kit_->table[static_cast<std::size_t>(note * 128 + velocity)] = sample;
        }
    }
}

void SampleBank::dropUnreferencedSamples() {
    // Builds a sorted, unique set of the table's pointers; owned samples not in it are released
    // when the old list is dropped.
    std::vector<const KitSample*> referenced(kit_->table.begin(), kit_->table.end());
    std::sort(referenced.begin(), referenced.end());
    referenced.erase(std::unique(referenced.begin(), referenced.end()), referenced.end());
    std::vector<std::unique_ptr<KitSample>> kept;
    for (auto& sample : kit_->owned) {
        if (std::binary_search(referenced.begin(), referenced.end(), sample.get())) kept.push_back(std::move(sample));
    }
    kit_->owned.swap(kept);
}

void SampleBank::rebuildPadMap() {
    for (int32_t i = 0; i < kTableSize; ++i) {
        const KitSample* s = kit_->table[static_cast<std::size_t>(i)];
        // Each pad takes its first table index that holds loaded data, lowest note and then lowest
        // velocity first.
        if (s && s->data && s->pad >= 0 && s->pad < kPadCount && kit_->padMap[s->pad] < 0) kit_->padMap[s->pad] = i;
    }
}

void SampleBank::configureGroups() {
    for (KitSample* s : kit_->table) {
        if (!s || s->groupLimit == 0) continue;
        // A group number beyond the bank's groups clears the sample's group and limit. Otherwise
        // the group takes the sample's limit, and the last sample visited wins.
        if (s->group >= kGroupCount) {
            s->group = 0;
            s->groupLimit = 0;
        } else {
            groups_[static_cast<std::size_t>(s->group)].setLimit(s->groupLimit);
        }
    }
}

}  // namespace plug
