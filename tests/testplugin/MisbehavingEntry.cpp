// Plug-ins with one deliberate fault each, for the validator's own tests. The
// library is built once per fault; the definition picks it:
//   MISBEHAVE_ALLOCATE   allocates on the heap in both processing entries
//   MISBEHAVE_OVERRUN    writes one sample past the frame count
//   MISBEHAVE_CRASH      dereferences null when asked for a parameter name
//                        with an index out of range
//   MISBEHAVE_HUGE       reports the largest latency and tail there are
// and, in both processing entries, each of the calls that block or wait:
//   MISBEHAVE_SLEEP      sleeps 50 microseconds
//   MISBEHAVE_WAIT       waits on a condition variable for 1 microsecond
//   MISBEHAVE_YIELD      yields the processor
//   MISBEHAVE_STAT       asks for a file's status
//   MISBEHAVE_FUTEX      makes a futex call (a wake with no one waiting)
//   MISBEHAVE_SEEK       seeks and tells in a file opened beforehand, and
//                        closes it on its first call
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#if defined(MISBEHAVE_STAT) || defined(MISBEHAVE_FUTEX)
#include <linux/futex.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "shell/PluginEntry.h"
#include "tests/testplugin/GainTestEffect.h"

namespace {

class MisbehavingEffect : public plug::GainTestEffect {
public:
    explicit MisbehavingEffect(plug::HostCallback callback) : GainTestEffect(callback) {
#ifdef MISBEHAVE_SEEK
        file_ = std::tmpfile();
#endif
    }

    ~MisbehavingEffect() override {
        if (file_) std::fclose(file_);
    }

#ifdef MISBEHAVE_HUGE
    bool initialize() override {
        assignLatency(std::numeric_limits<int32_t>::max());
        return GainTestEffect::initialize();
    }

    int32_t tailSize() override { return std::numeric_limits<int32_t>::max(); }
#endif

    void processReplace(float** inputs, float** outputs, int32_t frames) override {
        misbehave(outputs, frames);
        GainTestEffect::processReplace(inputs, outputs, frames);
        overrun(outputs, frames);
    }

    void processAdd(float** inputs, float** outputs, int32_t frames) override {
        misbehave(outputs, frames);
        GainTestEffect::processAdd(inputs, outputs, frames);
        overrun(outputs, frames);
    }

    void copyParameterName(int32_t index, char* text) override {
#ifdef MISBEHAVE_CRASH
        if (index < 0 || index >= kParamCount) {
            volatile int* nowhere = nullptr;
            *nowhere = index;
        }
#endif
        GainTestEffect::copyParameterName(index, text);
    }

private:
    void misbehave(float**, int32_t frames) {
        (void)frames;
#ifdef MISBEHAVE_ALLOCATE
        // A fresh buffer every call: released, then allocated again.
        std::vector<float>().swap(scratch_);
        scratch_.assign(static_cast<std::size_t>(frames) + 1, 0.0f);
#endif
#ifdef MISBEHAVE_SLEEP
        std::this_thread::sleep_for(std::chrono::microseconds(50));
#endif
#ifdef MISBEHAVE_WAIT
        // Taken without waiting, so the timed wait is the only blocking call.
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (lock.owns_lock()) condition_.wait_for(lock, std::chrono::microseconds(1));
#endif
#ifdef MISBEHAVE_YIELD
        std::this_thread::yield();
#endif
#ifdef MISBEHAVE_STAT
        struct stat info {};
        volatile int result = ::stat("/", &info);
        (void)result;
#endif
#ifdef MISBEHAVE_FUTEX
        volatile long result = ::syscall(SYS_futex, &futexWord_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        (void)result;
#endif
#ifdef MISBEHAVE_SEEK
        if (file_) {
            std::fseek(file_, 0, SEEK_SET);
            volatile long position = std::ftell(file_);
            (void)position;
            std::fclose(file_);
            file_ = nullptr;
        }
#endif
    }

    void overrun(float** outputs, int32_t frames) {
#ifdef MISBEHAVE_OVERRUN
        outputs[0][frames] = 0.0f;
#else
        (void)outputs;
        (void)frames;
#endif
    }

    std::vector<float> scratch_;
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
    std::condition_variable condition_;
    int futexWord_ = 0;
};

plug::EffectBase* createMisbehaving(plug::HostCallback callback) { return new MisbehavingEffect(callback); }

}  // namespace

const plug::PluginFactory plug::kPluginFactory = {&createMisbehaving, true};
