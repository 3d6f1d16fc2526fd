// Measurements of an effect for the demo's pictures: the magnitude response
// (the fundamental of a steady sine at each frequency) and the transfer
// curve (steady output level against input level of a sine).
#pragma once

#include <vector>

#include "host/HostedPlugin.h"

namespace plug::host {

class DemoMeasurement {
public:
    struct Point {
        double x;  // hertz, or input level in dBFS
        double y;  // gain in dB, or output level in dBFS
    };

    // `plugin` is started and set up; its state carries from point to point.
    explicit DemoMeasurement(HostedPlugin& plugin) : plugin_(plugin) {}

    // Gain of the left output's fundamental, relative to the input sine of
    // `levelDbfs` peak, at each frequency.
    std::vector<Point> magnitudeResponse(const std::vector<double>& frequenciesHz, double levelDbfs);

    // Output level (RMS of the left output as the peak of an equal-RMS sine,
    // so a unity effect lies on the diagonal) at each input level of a sine
    // of `frequencyHz`, from the lowest level up, each held for
    // `settleSeconds` before it is measured.
    std::vector<Point> transferCurve(const std::vector<double>& levelsDbfs, double frequencyHz,
                                     double settleSeconds);

    // The input level below which the effect is close to linear: the highest
    // level up to which every point of `transfer` keeps the gain of the
    // lowest point within `toleranceDb`, minus `marginDb`, and at most
    // `ceilingDb`. Answers `ceilingDb` - `marginDb` for an empty curve.
    static double linearRegionLevel(const std::vector<Point>& transfer, double toleranceDb, double marginDb,
                                    double ceilingDb);

    // Frequencies from `lowHz` to `highHz`, `perOctave` a octave.
    static std::vector<double> logFrequencies(double lowHz, double highHz, int perOctave);
    static std::vector<double> levelSteps(double fromDb, double toDb, double stepDb);

private:
    // Plays a sine through the plug-in for settle + measure frames and
    // answers the left output's last `measureFrames`.
    std::vector<float> playSine(double hz, double amplitude, std::size_t settleFrames, std::size_t measureFrames);

    HostedPlugin& plugin_;
    double phase_ = 0.0;
};

}  // namespace plug::host
