// The samples of the loaded kit, the table that maps a note and velocity to a
// sample, the pad map, the voice groups, and the counter that keeps the audio
// thread out while a kit loads on the control thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "padrack/FilePath.h"
#include "padrack/KitSample.h"
#include "padrack/VoiceGroup.h"

namespace plug {

class KitTokenizer;

class SampleBank {
public:
    static constexpr int32_t kPadCount = 12;
    static constexpr int32_t kNoteCount = 128;
    static constexpr int32_t kTableSize = kNoteCount * 128;
    static constexpr int32_t kGroupCount = 32;
    static constexpr int32_t kLoadedGroupLimit = 32;
    static constexpr std::size_t kMaxKitNameLength = 255;
    // Sample memory one kit may take, in floats (1 GiB).
    static constexpr int64_t kMaxKitFloats = int64_t{1} << 28;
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

    int32_t sampleCount() const { return sampleCount_; }
    int32_t ownedSampleCount() const { return static_cast<int32_t>(owned_.size()); }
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
    std::unique_ptr<KitSample> readRecord(KitTokenizer& tokens, const std::string& sampleFolder);
    bool loadSampleData(KitSample& sample, const std::string& sampleFolder);
    bool convertRate(KitSample& sample, int32_t channels, double fileRate);
    // One conversion of `length` frames within the resampler's range into `converted` (`count` frames).
    bool convertStep(const float* data, int64_t length, int32_t channels, double fromRate, double toRate,
                     std::unique_ptr<float[]>& converted, int64_t& count);
    void enterIntoTable(KitSample* sample);
    void freeSamples();
    void dropUnreferencedSamples();
    void rebuildPadMap();
    void configureGroups();

    std::array<KitSample*, kTableSize> table_{};
    std::vector<std::unique_ptr<KitSample>> owned_;
    std::array<int32_t, kPadCount> padMap_{};
    // Written by the audio thread, read by an editor; nothing else depends on it.
    std::array<std::atomic<uint8_t>, kPadCount> padSounding_{};
    GroupNodePool pool_;
    std::array<VoiceGroup, kGroupCount> groups_;
    int32_t sampleCount_ = 0;
    // Floats the samples of the kit being loaded hold so far.
    int64_t kitFloats_ = 0;
    double bankRate_ = 44100.0;
    std::string loadedKitName_;

    // The pair forms a two-flag handshake, so both sides use sequential
    // consistency: a render either sees the raised counter or is seen in progress.
    std::atomic<int32_t> loadDepth_{0};
    std::atomic<bool> renderInProgress_{false};
};

}  // namespace plug
