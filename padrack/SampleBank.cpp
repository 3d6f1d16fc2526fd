#include "padrack/SampleBank.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "padrack/FileStream.h"
#include "padrack/KitTokenizer.h"
#include "padrack/LinearResampler.h"
#include "padrack/SoundFile.h"

namespace plug {

namespace {

const char kKitHeader[] = "zal samples";
constexpr std::size_t kHeaderLength = 128;
constexpr std::size_t kLineLength = 256;
// The widest conversion the resampler makes in one pass.
constexpr double kMaxFactor = 4.0;

std::unique_ptr<float[]> allocateFloats(int64_t count) {
    if (count <= 0) return nullptr;
    return std::unique_ptr<float[]>(new (std::nothrow) float[static_cast<std::size_t>(count)]);
}

}  // namespace

SampleBank::SampleBank() {
    padMap_.fill(-1);
    for (auto& flag : padSounding_) flag.store(0, std::memory_order_relaxed);
    for (VoiceGroup& group : groups_) group.attachPool(&pool_);
}

SampleBank::~SampleBank() { freeSamples(); }

// Load exclusion ---------------------------------------------------------------

void SampleBank::beginLoad() {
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
    if (note < 0 || note >= kNoteCount || velocity < 0 || velocity >= 128) return nullptr;
    return table_[static_cast<std::size_t>(note * 128 + velocity)];
}

const KitSample* SampleBank::padSample(int32_t pad) const {
    if (pad < 0 || pad >= kPadCount || padMap_[pad] < 0) return nullptr;
    const KitSample* sample = table_[static_cast<std::size_t>(padMap_[pad])];
    return sample && sample->data ? sample : nullptr;
}

int32_t SampleBank::padMapEntry(int32_t pad) const { return pad >= 0 && pad < kPadCount ? padMap_[pad] : -1; }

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
    if (name.empty() || name.size() > kMaxKitNameLength) return false;
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

int32_t SampleBank::loadKit(const std::string& libraryFolder, const std::string& name) {
    sampleCount_ = 0;
    loadedKitName_ = name.substr(0, kMaxKitNameLength);
    padMap_.fill(-1);
    for (int32_t pad = 0; pad < kPadCount; ++pad) setPadSounding(pad, false);
    for (VoiceGroup& group : groups_) {
        group.reset();
        group.setLimit(kLoadedGroupLimit);
    }
    if (!isSafeKitName(name)) {
        freeSamples();
        return 0;
    }
    sampleCount_ = parseKit(FilePath::join(libraryFolder, name), libraryFolder);
    rebuildPadMap();
    configureGroups();
    return sampleCount_;
}

int32_t SampleBank::parseKit(const FilePath& kitPath, const std::string& libraryFolder) {
    freeSamples();
    kitFloats_ = 0;
    FileStream stream(kitPath);
    if (!stream.open(FileStream::kRead) || stream.seek(0, 0) != 0) return 0;
    KitTokenizer tokens(stream);
    std::string header;
    std::string title;
    std::string folder;
    std::string heading;
    if (!tokens.readText(kHeaderLength, header) || header != kKitHeader) return 0;
    if (!tokens.readText(kLineLength, title) || !tokens.readText(kLineLength, folder) ||
        !tokens.readText(kLineLength, heading)) {
        return 0;
    }
    const std::string nativeFolder = FilePath::nativeSeparators(folder);
    const std::string sampleFolder = FilePath::isAbsoluteFolder(folder)
                                         ? nativeFolder
                                         : FilePath::join(libraryFolder, nativeFolder).text();
    int32_t accepted = 0;
    for (;;) {
        std::unique_ptr<KitSample> sample = readRecord(tokens, sampleFolder);
        if (!sample) break;
        enterIntoTable(sample.get());
        owned_.push_back(std::move(sample));
        ++accepted;
    }
    stream.close();
    dropUnreferencedSamples();
    return accepted;
}

std::unique_ptr<KitSample> SampleBank::readRecord(KitTokenizer& tokens, const std::string& sampleFolder) {
    std::unique_ptr<KitSample> s(new (std::nothrow) KitSample());
    if (!s) return nullptr;
    const int32_t pad = tokens.readInteger();
    if (pad < 1) return nullptr;
    s->pad = pad - 1;
    s->start = tokens.readInteger();
    if (s->start < 0) return nullptr;
    s->length = tokens.readInteger();
    if (s->length < 0 || s->length >= kLengthLimit) s->length = 0;
    s->rootNote = tokens.readInteger();
    if (s->rootNote < 1 || s->rootNote > 127) return nullptr;
    if (!tokens.readText(KitSample::kMaxNameLength, s->name)) return nullptr;
    if (!tokens.readText(KitSample::kMaxFileNameLength, s->fileName)) return nullptr;
    if (!loadSampleData(*s, sampleFolder)) return nullptr;
    if (s->start > s->length) s->start = 0;

    s->velocityLow = tokens.readInteger();
    s->velocityHigh = tokens.readInteger();
    if (s->velocityLow < 1 || s->velocityLow > 127 || s->velocityHigh < 1 || s->velocityHigh > 127 ||
        s->velocityLow > s->velocityHigh) {
        s->velocityLow = 1;
        s->velocityHigh = 127;
    }
    s->noteLow = tokens.readInteger();
    s->noteHigh = tokens.readInteger();
    if (!(s->noteLow >= 1 && s->noteLow <= s->rootNote && s->rootNote <= s->noteHigh)) {
        s->noteLow = s->noteHigh = s->rootNote;
    }
    // The format does not bound the top note; the table ends at note 127.
    if (s->noteHigh > kNoteCount - 1) s->noteHigh = kNoteCount - 1;
    s->levelLeft = tokens.readDecimal();
    if (!(s->levelLeft > 0.0 && s->levelLeft < 8.0)) s->levelLeft = 1.0;
    s->levelRight = tokens.readDecimal();
    if (!(s->levelRight > 0.0 && s->levelRight < 8.0)) s->levelRight = 1.0;
    s->group = tokens.readInteger();
    if (s->group < 0) s->group = 0;
    s->groupLimit = tokens.readInteger();
    if (s->groupLimit < 1) s->groupLimit = 0;
    // A record cut short by the end of the file is not a record.
    if (tokens.atEnd()) return nullptr;
    return s;
}

bool SampleBank::loadSampleData(KitSample& sample, const std::string& sampleFolder) {
    SoundFile file(FilePath::join(sampleFolder, FilePath::nativeSeparators(sample.fileName)));
    if (!file.open()) return false;
    const int32_t channels = file.channels();
    if (channels != 1 && channels != 2) return false;
    const int32_t bytesPerSample = file.bytesPerFrame() / channels;
    if (bytesPerSample < 2 || bytesPerSample > 4) return false;

    const int64_t available = file.frameCount() - sample.start;
    if (available <= 0 || file.seekFrame(sample.start) < 0) return false;
    int64_t length = sample.length;
    if (length == 0 || length > available) length = available;
    if (length <= 0 || length > SoundFile::kMaxFrames) return false;
    // Records may share one file many times over: a kit ends at the first
    // record that would take it past its memory budget.
    if (kitFloats_ + length * channels > kMaxKitFloats) return false;

    std::unique_ptr<float[]> data = allocateFloats(length * channels);
    if (!data) return false;
    for (int64_t done = 0; done < length;) {
        const int32_t block = static_cast<int32_t>(length - done < kReadBlockFrames ? length - done : kReadBlockFrames);
        if (file.readFrames(block, data.get() + done * channels) != block) return false;
        done += block;
    }
    file.close();
    sample.data = std::move(data);
    sample.length = static_cast<int32_t>(length);
    sample.stereo = channels == 2;
    if (static_cast<double>(file.sampleRate()) != bankRate_) convertRate(sample, channels, file.sampleRate());
    kitFloats_ += static_cast<int64_t>(sample.length) * channels;
    return true;
}

// The resampler converts by at most a factor of four; a larger ratio (a 44.1
// kHz kit at a 192 kHz host, say) runs in steps of four and one for the rest,
// so the sample keeps its pitch and length. On any failure the sample keeps
// its data at the file's rate.
bool SampleBank::convertRate(KitSample& sample, int32_t channels, double fileRate) {
    constexpr int kMaxSteps = 8;  // a factor of 4^8 covers every usable pair of rates
    std::unique_ptr<float[]> data;
    int64_t length = sample.length;
    double rate = fileRate;
    for (int step = 0; rate != bankRate_; ++step) {
        if (step == kMaxSteps) return false;
        double next = bankRate_;
        if (next > rate * kMaxFactor) {
            next = rate * kMaxFactor;
        } else if (next < rate / kMaxFactor) {
            next = rate / kMaxFactor;
        }
        std::unique_ptr<float[]> converted;
        int64_t count = 0;
        if (!convertStep(data ? data.get() : sample.data.get(), length, channels, rate, next, converted, count)) {
            return false;
        }
        data = std::move(converted);
        length = count;
        rate = next;
    }
    if (!data) return true;
    sample.data = std::move(data);
    sample.length = static_cast<int32_t>(length);
    return true;
}

bool SampleBank::convertStep(const float* data, int64_t length, int32_t channels, double fromRate, double toRate,
                             std::unique_ptr<float[]>& converted, int64_t& count) {
    LinearResampler resampler;
    resampler.configure(fromRate, toRate);
    if (resampler.step() <= 0.0) return false;
    // Room for the converted frames with a margin, never beyond the sample size limit.
    const int64_t capacity = static_cast<int64_t>(toRate / fromRate * length) + 1024;
    if (capacity > SoundFile::kMaxFrames + 1024 || kitFloats_ + capacity * channels > kMaxKitFloats) return false;
    converted = allocateFloats(capacity * channels);
    if (!converted) return false;
    if (channels == 1) {
        count = resampler.convert(data, converted.get(), length, capacity);
        return count > 0;
    }
    std::unique_ptr<float[]> in = allocateFloats(length);
    std::unique_ptr<float[]> out = allocateFloats(capacity);
    if (!in || !out) return false;
    count = 0;
    for (int32_t c = 0; c < 2; ++c) {
        for (int64_t i = 0; i < length; ++i) in[i] = data[i * 2 + c];
        resampler.configure(fromRate, toRate);
        const int64_t n = resampler.convert(in.get(), out.get(), length, capacity);
        if (n <= 0 || (c == 1 && n != count)) return false;
        count = n;
        for (int64_t i = 0; i < n; ++i) converted[i * 2 + c] = out[i];
    }
    return true;
}

void SampleBank::enterIntoTable(KitSample* sample) {
    for (int32_t note = sample->noteLow; note <= sample->noteHigh; ++note) {
        for (int32_t velocity = sample->velocityLow; velocity <= sample->velocityHigh; ++velocity) {
            table_[static_cast<std::size_t>(note * 128 + velocity)] = sample;
        }
    }
}

void SampleBank::freeSamples() {
    table_.fill(nullptr);
    owned_.clear();
}

void SampleBank::dropUnreferencedSamples() {
    std::vector<const KitSample*> referenced(table_.begin(), table_.end());
    std::sort(referenced.begin(), referenced.end());
    referenced.erase(std::unique(referenced.begin(), referenced.end()), referenced.end());
    std::vector<std::unique_ptr<KitSample>> kept;
    for (auto& sample : owned_) {
        if (std::binary_search(referenced.begin(), referenced.end(), sample.get())) kept.push_back(std::move(sample));
    }
    owned_.swap(kept);
}

void SampleBank::rebuildPadMap() {
    for (int32_t i = 0; i < kTableSize; ++i) {
        const KitSample* s = table_[static_cast<std::size_t>(i)];
        if (s && s->data && s->pad >= 0 && s->pad < kPadCount && padMap_[s->pad] < 0) padMap_[s->pad] = i;
    }
}

void SampleBank::configureGroups() {
    for (KitSample* s : table_) {
        if (!s || s->groupLimit == 0) continue;
        if (s->group >= kGroupCount) {
            s->group = 0;
            s->groupLimit = 0;
        } else {
            groups_[static_cast<std::size_t>(s->group)].setLimit(s->groupLimit);
        }
    }
}

}  // namespace plug
