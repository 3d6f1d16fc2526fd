#include "splitcrush/BandShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "splitcrush/ShapeTable.h"

namespace plug {
namespace {

// Gives the tests the band buffers and the shaping step alone.
class ShaperProbe : public BandShaper {
public:
    ShaperProbe() : BandShaper(44100.0, 1, 16, 4, 4) {}
    using BandFilterBank::bandBuffer;
    using BandShaper::processBands;

    // Shapes `x` as band `band` and returns the result.
    float shapeOne(int band, float x) {
        for (int k = 0; k < bandCount(); ++k) bandBuffer(k, 0)[0] = 0.0f;
        bandBuffer(band, 0)[0] = x;
        processBands(1);
        return bandBuffer(band, 0)[0];
    }
    // Runs silence until changed gains have finished their ramps.
    void settle() {
        const int rampSamples = static_cast<int>(44100.0 * kRampSeconds + 0.5);
        for (int done = 0; done < rampSamples; done += blockSize()) {
            for (int k = 0; k < bandCount(); ++k) std::fill(bandBuffer(k, 0), bandBuffer(k, 0) + blockSize(), 0.0f);
            processBands(blockSize());
        }
    }
};

TEST(ShapeTable, CurvesKeepTheirAnchorsAndCompensation) {
    struct Row {
        float compensationDb;
        float anchors[8];
    };
    // Entries 0, 8, 16, 32, 64, 128, 192, 255 given to four decimals.
    const Row rows[5] = {
        {2.0f, {0.0f, 0.0470f, 0.0940f, 0.1872f, 0.3686f, 0.6897f, 0.9160f, 1.0f}},
        {6.1f, {0.0f, 0.1190f, 0.2270f, 0.4130f, 0.6823f, 0.9362f, 0.9956f, 1.0f}},
        {7.4f, {0.0f, 0.1731f, 0.3204f, 0.5501f, 0.8204f, 0.9826f, 0.9988f, 1.0f}},
        {6.9f, {0.0f, 0.4061f, 0.5829f, 0.6443f, 0.6980f, 0.7424f, 0.9194f, 1.0f}},
        {10.2f, {0.0f, 0.6718f, 0.8913f, 0.9831f, 0.9969f, 0.9999f, 1.0f, 1.0f}},
    };
    const int anchorIndex[8] = {0, 8, 16, 32, 64, 128, 192, 255};
    for (int k = 0; k < ShapeTable::kCurveCount; ++k) {
        const float* t = ShapeTable::curve(k);
        EXPECT_FLOAT_EQ(t[256], rows[k].compensationDb) << k;
        EXPECT_EQ(t[0], 0.0f) << k;
        EXPECT_EQ(t[255], 1.0f) << k;
        for (int a = 0; a < 8; ++a) {
            // The anchors are printed rounded to four decimals.
            EXPECT_NEAR(t[anchorIndex[a]], rows[k].anchors[a], 5e-5) << k << " " << anchorIndex[a];
        }
        for (int i = 1; i < 256; ++i) ASSERT_GE(t[i], t[i - 1]) << k << " " << i;
    }
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        // Curve 0 is the cubic itself, up to float rounding.
        EXPECT_NEAR(ShapeTable::curve(0)[i], 1.5 * x - 0.5 * x * x * x, 1e-7) << i;
        EXPECT_NEAR(ShapeTable::curve(1)[i], 1.0 - std::pow(1.0 - x, 4), 0.003) << i;
        EXPECT_NEAR(ShapeTable::curve(2)[i], 1.0 - std::pow(1.0 - x, 6), 0.0031) << i;
    }
    for (int i = 160; i < 256; ++i) EXPECT_EQ(ShapeTable::curve(4)[i], 1.0f) << i;
    EXPECT_EQ(ShapeTable::curve(-1), ShapeTable::curve(0));
    EXPECT_EQ(ShapeTable::curve(5), ShapeTable::curve(0));
}

TEST(BandShaper, LooksUpTheNearestEntryWithItsRightHandSlope) {
    const float* t = ShapeTable::curve(3);
    struct Case {
        float u;
        int entry;
        float fraction;
    };
    // t = u*254: 10.25 rounds down (slope 10->11), 10.75 rounds up to 11 and
    // corrects by -0.25 along 11->12, 1.0 reads entry 254 exactly.
    const Case cases[] = {{10.25f / 254, 10, 0.25f}, {10.75f / 254, 11, -0.25f}, {1.0f, 254, 0.0f}, {0.0f, 0, 0.0f}};
    for (const Case& c : cases) {
        const float expected = t[c.entry] + (t[c.entry + 1] - t[c.entry]) * c.fraction;
        // Only the rounding of u*254 separates the two.
        EXPECT_NEAR(BandShaper::transfer(t, c.u), expected, 1e-6) << c.u;
    }
    // Curve 0 at 0.5 sits exactly on entry 127.
    EXPECT_EQ(BandShaper::transfer(ShapeTable::curve(0), 0.5f), ShapeTable::curve(0)[127]);
}

TEST(BandShaper, ShapesWithGainsCompensationAndOddSymmetry) {
    ShaperProbe shaper;
    shaper.selectShape(0);
    const float expected = ShapeTable::curve(0)[127] * std::pow(10.0f, -0.1f);
    // 0.6853 x 10^(-2/20), float rounding of the gain product.
    EXPECT_NEAR(shaper.shapeOne(0, 0.5f), expected, 1e-6);
    EXPECT_NEAR(shaper.shapeOne(0, 0.5f), 0.5443f, 1e-4);
    EXPECT_NEAR(shaper.shapeOne(2, -0.5f), -expected, 1e-6);

    // Input gain x band drive before the curve, output gain x band gain after it.
    shaper.setInputGain(0.5f);
    shaper.setBandDrive(1, 2.0f);
    shaper.setOutputGain(3.0f);
    shaper.setBandGain(1, 0.5f);
    shaper.settle();
    EXPECT_NEAR(shaper.shapeOne(1, 0.5f), expected * 1.5f, 1e-6);
    EXPECT_NEAR(shaper.shapeOne(0, 0.5f), BandShaper::transfer(ShapeTable::curve(0), 0.25f) * 3.0f * std::pow(10.0f, -0.1f),
                1e-6);

    for (int bad : {-1, 5, 100}) {
        shaper.selectShape(bad);
        EXPECT_EQ(shaper.shapeIndex(), 0) << bad;
    }
}

TEST(BandShaper, ClipsAtFullScaleAndRaisesTheFlagUntilTaken) {
    ShaperProbe shaper;  // curve 1, 0 dB: post is the compensation alone
    const float post = std::pow(10.0f, -6.1f / 20.0f);
    // Exactly 1.0 is inside the curve (entry 254) and does not clip.
    EXPECT_NEAR(shaper.shapeOne(3, 1.0f), ShapeTable::curve(1)[254] * post, 1e-6);
    EXPECT_EQ(shaper.takeClipFlag(), 0.0f);
    EXPECT_NEAR(shaper.shapeOne(3, 2.0f), post, 1e-6);
    EXPECT_NEAR(shaper.shapeOne(0, -2.0f), -post, 1e-6);
    EXPECT_EQ(shaper.takeClipFlag(), 1.0f);
    EXPECT_EQ(shaper.takeClipFlag(), 0.0f);
    shaper.shapeOne(0, 0.3f);
    EXPECT_EQ(shaper.takeClipFlag(), 0.0f);
    shaper.shapeOne(2, std::numeric_limits<float>::infinity());
    EXPECT_EQ(shaper.takeClipFlag(), 1.0f);
    // NaN never reaches the table lookup; it comes out as silence.
    EXPECT_EQ(shaper.shapeOne(1, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

}  // namespace
}  // namespace plug
