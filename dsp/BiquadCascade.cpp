#include "dsp/BiquadCascade.h"

#include <algorithm>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#include <immintrin.h>
#endif

namespace plug {

namespace {

int clampedSectionCount(const FilterDesign& design) {
    return std::min(std::max(design.sectionCount, 0), FilterDesign::kMaxSections);
}

// A section's coefficients but b0, which is 1 in every section a design
// loads: the input term needs no multiply (and 1 * x is x, bit for bit).
struct Coefficients {
    double b1, b2, a1, a2;
};

Coefficients coefficientsOf(const BiquadSection& s) {
    return {s.b1(), s.b2(), s.a1(), s.a2()};
}

// One step of the direct-form-I recursion; the output is rounded to float as
// it is stored between sections. The term of the latest output comes last, so
// the loop-carried dependency is one multiply and one subtraction.
inline double step(const Coefficients& c, BiquadSection::State& s, double x) {
    const double y = (x + c.b1 * s.x1 + c.b2 * s.x2 - c.a2 * s.y2) - c.a1 * s.y1;
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = y;
    return static_cast<float>(y);
}

}  // namespace

BiquadCascade::BiquadCascade(const FilterDesign& design, int channels)
    : channels_(channels > 0 ? channels : 1) {
    sections_.reserve(FilterDesign::kMaxSections);
    for (int i = 0; i < FilterDesign::kMaxSections; ++i) sections_.emplace_back(channels_);
    reload(design);
}

void BiquadCascade::reload(const FilterDesign& design) {
    const int count = clampedSectionCount(design);
    for (int i = active_; i < count; ++i) sections_[static_cast<std::size_t>(i)].reset();
    active_ = count;
    gain_ = design.gain;
    for (int i = 0; i < count; ++i) {
        const double* c = design.coefficients[i];
        sections_[static_cast<std::size_t>(i)].setNumerator(1.0, c[0], c[1]);
        sections_[static_cast<std::size_t>(i)].setDenominator(c[2], c[3]);
    }
}

void BiquadCascade::reset() {
    for (BiquadSection& s : sections_) s.reset();
}

void BiquadCascade::process(const float* source, float* destination, int count, int channel) {
    if (channel < 0 || channel >= channels_ || count <= 0) return;
    const float g = static_cast<float>(gain_);
    if (active_ == 2) {
        runTwoSections(source, destination, count, 1, channel);
        return;
    }
    for (int i = 0; i < count; ++i) destination[i] = g * source[i];
    for (int i = 0; i < active_; ++i)
        sections_[static_cast<std::size_t>(i)].process(destination, destination, count, channel);
}

void BiquadCascade::processBackward(const float* source, float* destination, int count, int channel) {
    if (channel < 0 || channel >= channels_ || count <= 0) return;
    const float g = static_cast<float>(gain_);
    if (active_ == 2) {
        runTwoSections(source + count - 1, destination + count - 1, count, -1, channel);
        return;
    }
    for (int i = 0; i < count; ++i) destination[i] = g * source[count - 1 - i];
    for (int i = 0; i < active_; ++i)
        sections_[static_cast<std::size_t>(i)].process(destination, destination, count, channel);
    std::reverse(destination, destination + count);
}

// Both sections in one pass (the second recursion overlaps the first);
// sample i is read from source[i * stride] and written to destination[i * stride].
void BiquadCascade::runTwoSections(const float* source, float* destination, int count, int stride, int channel) {
    const float g = static_cast<float>(gain_);
    const Coefficients c0 = coefficientsOf(sections_[0]), c1 = coefficientsOf(sections_[1]);
    BiquadSection::State s0 = sections_[0].state(channel), s1 = sections_[1].state(channel);
    for (int i = 0; i < count; ++i) {
        const int at = i * stride;
        const double x = static_cast<float>(g * source[at]);
        destination[at] = static_cast<float>(step(c1, s1, step(c0, s0, x)));
    }
    BiquadSection::flushDenormals(s0);
    BiquadSection::flushDenormals(s1);
    sections_[0].state(channel) = s0;
    sections_[1].state(channel) = s1;
}

// Not on Windows: GCC there cannot align the stack to the 32 bytes AVX
// values spill to.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(_WIN32)
#define PLUG_WIDE_PAIR 1
namespace {

#define PLUG_AVX __attribute__((target("avx")))

// Two sections of a stereo pair in one four-lane vector: lanes 0 and 1 run
// section 0 on sample t of the left and right channel while lanes 2 and 3 run
// section 1 on sample t - kSkew, whose input section 0 made kSkew steps
// earlier; so no step waits for the step before it beyond each recursion's
// own feedback. Every lane computes the scalar step's expression in the same
// order, and AVX without FMA contracts nothing, so the output is the portable
// path's, bit for bit.
constexpr int kSkew = 8;

struct SkewedLanes {
    __m256d b1, b2, a1, a2, x1, x2, y1, y2;
    __m128d stored[kSkew];  // section 0's outputs of the last kSkew steps, as section 1 reads them
};

// One step of the lanes in `mask` (blend bits: 0x3 section 0, 0xC section 1,
// 0xF both); `in` is section 0's input at step t.
template <int mask>
PLUG_AVX inline void stepLanes(SkewedLanes& l, int t, __m128d in, float* destination0, float* destination1,
                               int stride) {
    const __m256d v = _mm256_insertf128_pd(_mm256_castpd128_pd256(in), l.stored[t % kSkew], 1);
    const __m256d sum = _mm256_sub_pd(
        _mm256_add_pd(_mm256_add_pd(v, _mm256_mul_pd(l.b1, l.x1)), _mm256_mul_pd(l.b2, l.x2)),
        _mm256_mul_pd(l.a2, l.y2));
    const __m256d y = _mm256_sub_pd(sum, _mm256_mul_pd(l.a1, l.y1));
    if constexpr (mask == 0xF) {
        l.x2 = l.x1;
        l.x1 = v;
        l.y2 = l.y1;
        l.y1 = y;
    } else {
        l.x2 = _mm256_blend_pd(l.x2, l.x1, mask);
        l.x1 = _mm256_blend_pd(l.x1, v, mask);
        l.y2 = _mm256_blend_pd(l.y2, l.y1, mask);
        l.y1 = _mm256_blend_pd(l.y1, y, mask);
    }
    if constexpr ((mask & 0x3) != 0) {
        // Section 0's output as stored between sections: rounded to float.
        l.stored[t % kSkew] = _mm_cvtps_pd(_mm_cvtpd_ps(_mm256_castpd256_pd128(y)));
    }
    if constexpr ((mask & 0xC) != 0) {
        const __m128 out = _mm_cvtpd_ps(_mm256_extractf128_pd(y, 1));
        destination0[(t - kSkew) * stride] = _mm_cvtss_f32(out);
        destination1[(t - kSkew) * stride] = _mm_cvtss_f32(_mm_shuffle_ps(out, out, 1));
    }
}

PLUG_AVX inline __m128d gained(__m128 gain, const float* source0, const float* source1, int at) {
    return _mm_cvtps_pd(_mm_mul_ps(gain, _mm_setr_ps(source0[at], source1[at], 0.0f, 0.0f)));
}

// `s` holds the states of section 0 left, 0 right, 1 left, 1 right. Sample t
// is read from source[t * stride] and written to destination[t * stride].
PLUG_AVX void processPairSkewed(const Coefficients& c0, const Coefficients& c1, float g, BiquadSection::State* s,
                                const float* source0, float* destination0, const float* source1,
                                float* destination1, int count, int stride) {
    SkewedLanes l;
    l.b1 = _mm256_setr_pd(c0.b1, c0.b1, c1.b1, c1.b1);
    l.b2 = _mm256_setr_pd(c0.b2, c0.b2, c1.b2, c1.b2);
    l.a1 = _mm256_setr_pd(c0.a1, c0.a1, c1.a1, c1.a1);
    l.a2 = _mm256_setr_pd(c0.a2, c0.a2, c1.a2, c1.a2);
    l.x1 = _mm256_setr_pd(s[0].x1, s[1].x1, s[2].x1, s[3].x1);
    l.x2 = _mm256_setr_pd(s[0].x2, s[1].x2, s[2].x2, s[3].x2);
    l.y1 = _mm256_setr_pd(s[0].y1, s[1].y1, s[2].y1, s[3].y1);
    l.y2 = _mm256_setr_pd(s[0].y2, s[1].y2, s[2].y2, s[3].y2);
    for (__m128d& v : l.stored) v = _mm_setzero_pd();
    // Section 0's input: the gain applied in float, as in the scalar path.
    const __m128 gain = _mm_set1_ps(g);
    int t = 0;
    for (; t < count && t < kSkew; ++t)
        stepLanes<0x3>(l, t, gained(gain, source0, source1, t * stride), destination0, destination1, stride);
    for (; t < count; ++t)
        stepLanes<0xF>(l, t, gained(gain, source0, source1, t * stride), destination0, destination1, stride);
    for (t = std::max(t, kSkew); t < count + kSkew; ++t)
        stepLanes<0xC>(l, t, _mm_setzero_pd(), destination0, destination1, stride);
    alignas(32) double lanes[4][4];
    _mm256_store_pd(lanes[0], l.x1);
    _mm256_store_pd(lanes[1], l.x2);
    _mm256_store_pd(lanes[2], l.y1);
    _mm256_store_pd(lanes[3], l.y2);
    for (int k = 0; k < 4; ++k) s[k] = {lanes[0][k], lanes[1][k], lanes[2][k], lanes[3][k]};
}

bool detectAvx() {
    __builtin_cpu_init();  // static initialisers may run before the runtime's own
    return __builtin_cpu_supports("avx");
}

// Read when the library loads, so that the audio thread never waits on the
// guard of a first use.
const bool kCpuHasAvx = detectAvx();

}  // namespace
#endif

void BiquadCascade::processPair(const float* source0, float* destination0, const float* source1,
                                float* destination1, int count) {
    if (!runPair(source0, destination0, source1, destination1, count, 1)) {
        process(source0, destination0, count, 0);
        process(source1, destination1, count, 1);
    }
}

void BiquadCascade::processPairBackward(const float* source0, float* destination0, const float* source1,
                                        float* destination1, int count) {
    if (count <= 0) return;
    if (!runPair(source0 + count - 1, destination0 + count - 1, source1 + count - 1, destination1 + count - 1,
                 count, -1)) {
        processBackward(source0, destination0, count, 0);
        processBackward(source1, destination1, count, 1);
    }
}

bool BiquadCascade::runPair(const float* source0, float* destination0, const float* source1, float* destination1,
                            int count, int stride) {
#if defined(__GNUC__)
    if (channels_ < 2 || active_ != 2) return false;
    if (count <= 0) return true;
    const float g = static_cast<float>(gain_);
    const Coefficients c0 = coefficientsOf(sections_[0]), c1 = coefficientsOf(sections_[1]);
#if defined(PLUG_WIDE_PAIR)
    if (kCpuHasAvx) {
        BiquadSection::State states[4] = {sections_[0].state(0), sections_[0].state(1), sections_[1].state(0),
                                          sections_[1].state(1)};
        processPairSkewed(c0, c1, g, states, source0, destination0, source1, destination1, count, stride);
        for (int k = 0; k < 4; ++k) {
            BiquadSection::flushDenormals(states[k]);
            sections_[static_cast<std::size_t>(k / 2)].state(k % 2) = states[k];
        }
        return true;
    }
#endif
    // Both channels side by side in one two-lane vector: the recursions of
    // a stereo pair run as one.
    typedef double Pair __attribute__((vector_size(16)));
    typedef float FloatPair __attribute__((vector_size(8)));
    Pair x1[2], x2[2], y1[2], y2[2];
    for (int k = 0; k < 2; ++k) {
        const BiquadSection::State& l = sections_[static_cast<std::size_t>(k)].state(0);
        const BiquadSection::State& r = sections_[static_cast<std::size_t>(k)].state(1);
        x1[k] = Pair{l.x1, r.x1};
        x2[k] = Pair{l.x2, r.x2};
        y1[k] = Pair{l.y1, r.y1};
        y2[k] = Pair{l.y2, r.y2};
    }
    const Coefficients* coefficients[2] = {&c0, &c1};
    for (int i = 0; i < count; ++i) {
        const int at = i * stride;
        Pair v = {static_cast<float>(g * source0[at]), static_cast<float>(g * source1[at])};
        for (int k = 0; k < 2; ++k) {
            const Coefficients& c = *coefficients[k];
            const Pair y = (v + c.b1 * x1[k] + c.b2 * x2[k] - c.a2 * y2[k]) - c.a1 * y1[k];
            x2[k] = x1[k];
            x1[k] = v;
            y2[k] = y1[k];
            y1[k] = y;
            v = __builtin_convertvector(__builtin_convertvector(y, FloatPair), Pair);
        }
        destination0[at] = static_cast<float>(v[0]);
        destination1[at] = static_cast<float>(v[1]);
    }
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 2; ++c) {
            BiquadSection::State& s = sections_[static_cast<std::size_t>(k)].state(c);
            s = {x1[k][c], x2[k][c], y1[k][c], y2[k][c]};
            BiquadSection::flushDenormals(s);
        }
    return true;
#else
    return false;
#endif
}

}  // namespace plug
