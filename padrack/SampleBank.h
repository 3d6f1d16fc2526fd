// The samples of the loaded kit, the table that maps a note and velocity to a
// sample, the pad map, the voice groups, and the counter that keeps the audio
// thread out while a kit loads on the control thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "padrack/FilePath.h"
#include "padrack/KitSample.h"
#include "padrack/VoiceGroup.h"
#include "platform/FileSystem.h"

namespace plug {

class KitTokenizer;
class SoundFile;
struct SampleData;

// What the last kit load did, for a user to read: the kit file, the records
// taken and every sample refused with its reason.
struct KitReport {
    struct Refusal {
        int32_t pad = 0;  // 0-based, as in KitSample
        std::string name;
        std::string fileName;
        std::string reason;
    };
    std::string kitName;
    std::string problem;  // why the kit file itself was not read; empty when it was
    int32_t records = 0;  // records taken (with their samples)
    int32_t padsLoaded = 0;
    int64_t sampleFloats = 0;  // distinct sample data the kit holds, in floats
    bool abandoned = false;    // the load was cancelled before its end
    std::vector<Refusal> refused;
};

// What loading one kit made, shared read-only by every bank (instance) that
// loads the same kit file at the same rate while its files stay unchanged.
struct KitContents {
    static constexpr int32_t kTableSize = 128 * 128;
    static constexpr int32_t kPadCount = 12;
    std::array<KitSample*, kTableSize> table{};
    std::vector<std::unique_ptr<KitSample>> owned;
    std::array<int32_t, kPadCount> padMap{};
    std::array<std::string, kPadCount> refusedPadNames;
    int32_t sampleCount = 0;
    KitReport report;
    // Every sample file the kit named, with its stamp (empty where it was missing).
    std::vector<std::pair<std::string, platform::FileStamp>> files;
};

class SampleBank {
public:
    static constexpr int32_t kPadCount = 12;
    static constexpr int32_t kNoteCount = 128;
    static constexpr int32_t kTableSize = kNoteCount * 128;
    static constexpr int32_t kGroupCount = 32;
    static_assert(kTableSize == KitContents::kTableSize && kPadCount == KitContents::kPadCount, "");
    static constexpr int32_t kLoadedGroupLimit = 32;
    static constexpr std::size_t kMaxKitNameLength = 255;
    // Memory one kit's load may take, in floats (1 GiB): the samples it keeps
    // and the blocks it reads and converts them through.
    static constexpr int64_t kMaxKitFloats = int64_t{1} << 28;
    // Largest kit file read (a record takes some 60 bytes; the table has 16384 slots).
    static constexpr int64_t kMaxKitFileBytes = int64_t{16} << 20;
    // Frames read from a sound file per call.
    static constexpr int32_t kReadBlockFrames = 4096;
    // A length at or above this in a kit record means "to the end of the file".
    static constexpr int32_t kLengthLimit = 2000000000;

    SampleBank();
    ~SampleBank();

    SampleBank(const SampleBank&) = delete;
    SampleBank& operator=(const SampleBank&) = delete;

    // Control thread, between beginLoad and endLoad, with no voice sounding.
    // Replaces the bank with the kit `name` in `libraryFolder`; answers the
    // number of accepted records. A name that could leave the folder (a path
    // separator, a drive or "..") is refused and leaves the bank empty.
    int32_t loadKit(const std::string& libraryFolder, const std::string& name);
    static bool isSafeKitName(const std::string& name);

    // Parses a kit file into the bank (the old samples are freed first); the
    // kit's relative sample folder is taken inside `libraryFolder`.
    int32_t parseKit(const FilePath& kitPath, const std::string& libraryFolder);

    // Audio thread (and the control thread while it loads).
    const KitSample* sampleFor(int32_t note, int32_t velocity) const;
    const KitSample* padSample(int32_t pad) const;
    int32_t padMapEntry(int32_t pad) const;
    VoiceGroup* voiceGroup(int32_t index);
    void setPadSounding(int32_t pad, bool sounding);
    bool padSounding(int32_t pad) const;

    int32_t sampleCount() const { return kit_->sampleCount; }
    // Control thread: the last load's report, and the name of the first
    // refused record of a pad that got no sample (empty otherwise).
    const KitReport& report() const { return kit_->report; }
    const std::string& refusedPadName(int32_t pad) const;
    // Any thread: abandons the load in progress at its next block (within
    // milliseconds); the bank is then left empty. A load that starts later
    // is not affected.
    void cancelLoad() { cancel_.store(true, std::memory_order_relaxed); }
    int32_t ownedSampleCount() const { return static_cast<int32_t>(kit_->owned.size()); }
    const GroupNodePool& nodePool() const { return pool_; }

    // Control thread.
    double bankRate() const { return bankRate_; }
    void setBankRate(double rate) { bankRate_ = rate; }
    const std::string& loadedKitName() const { return loadedKitName_; }
    void clearLoadedKitName() { loadedKitName_.clear(); }

    // Load exclusion. beginLoad raises the load counter and then waits until
    // no render is in progress; from then on enterRender answers false until
    // endLoad, so the loader owns the bank and the voices alone.
    void beginLoad();   // control thread
    void endLoad();     // control thread
    bool isLoading() const;
    bool enterRender();  // audio thread: false while a kit loads
    void leaveRender();  // audio thread, after a successful enterRender

private:
    // Reads one record's fields; null at the end of the kit or at a malformed record.
    std::unique_ptr<KitSample> readRecord(KitTokenizer& tokens);
    // Loads the record's sample (shared when already loaded); answers the
    // reason when it is refused, or an empty text.
    std::string loadSampleData(KitSample& sample, const std::string& sampleFolder);
    std::string readSample(SoundFile& file, int64_t start, int64_t length, std::shared_ptr<SampleData>& out);
    void enterIntoTable(KitSample* sample);
    void dropUnreferencedSamples();
    void rebuildPadMap();
    void configureGroups();

    // Whether a shared kit's sample files are still the ones it was made from.
    static bool filesUnchanged(const KitContents& kit);

    // The kit the voices play; replaced only while a load holds the bank.
    std::shared_ptr<KitContents> kit_;
    // Written by the audio thread, read by an editor; nothing else depends on it.
    std::array<std::atomic<uint8_t>, kPadCount> padSounding_{};
    GroupNodePool pool_;
    std::array<VoiceGroup, kGroupCount> groups_;
    // Floats the samples of the kit being loaded hold so far, and the data
    // they hold (each counted once however many records share it).
    int64_t kitFloats_ = 0;
    std::vector<const SampleData*> kitData_;
    std::set<std::string> kitPaths_;
    std::atomic<bool> cancel_{false};
    double bankRate_ = 44100.0;
    std::string loadedKitName_;

    // The pair forms a two-flag handshake, so both sides use sequential
    // consistency: a render either sees the raised counter or is seen in progress.
    std::atomic<int32_t> loadDepth_{0};
    std::atomic<bool> renderInProgress_{false};
};

}  // namespace plug
