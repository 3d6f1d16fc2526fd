// Charts drawn into a PlotImage: an x/y chart with grid, ticks, labels and
// curves, and a waveform lane (minimum/maximum and RMS a pixel column).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/AudioFile.h"
#include "host/PlotImage.h"

namespace plug::host {

struct PlotAxis {
    double min = 0.0;
    double max = 1.0;
    bool logarithmic = false;  // min must then be above 0
    std::string label;
    std::vector<double> ticks;
    std::function<std::string(double)> format;  // tick label text
};

struct PlotSeries {
    std::vector<double> x, y;
    Rgb colour{31, 119, 180};
    std::string name;  // shown in the legend when not empty
    double widthPx = 2.0;
    bool dashed = false;
};

namespace plotcolour {
constexpr Rgb kBackground{248, 248, 245};
constexpr Rgb kPlotArea{255, 255, 255};
constexpr Rgb kGrid{226, 226, 222};
constexpr Rgb kFrame{150, 150, 145};
constexpr Rgb kText{50, 50, 50};
constexpr Rgb kInput{110, 140, 190};
constexpr Rgb kOutput{225, 105, 30};
constexpr Rgb kReference{160, 160, 160};
}  // namespace plotcolour

class PlotChart {
public:
    // The rectangle holds the title, the tick labels and the plot area.
    PlotChart(int x, int y, int width, int height, PlotAxis xAxis, PlotAxis yAxis, std::string title);

    void draw(PlotImage& image, const std::vector<PlotSeries>& series) const;

    // Pixel position of an axis value inside the plot area; values outside
    // the range are clamped to its edges.
    double mapX(double value) const;
    double mapY(double value) const;

    int areaLeft() const { return areaX_; }
    int areaTop() const { return areaY_; }
    int areaWidth() const { return areaW_; }
    int areaHeight() const { return areaH_; }

private:
    static double position(const PlotAxis& axis, double value);  // 0..1

    int x_, y_, width_, height_;
    int areaX_, areaY_, areaW_, areaH_;
    PlotAxis xAxis_, yAxis_;
    std::string title_;
};

// Draws the mix of the audio's channels across the lane, one pixel column
// for each slice of `seconds` / width: the minimum-to-maximum range in a
// light shade and the RMS band in the full colour. Audio shorter than
// `seconds` leaves the rest of the lane empty.
void drawWaveformLane(PlotImage& image, int x, int y, int width, int height, const AudioData& audio,
                      double seconds, Rgb colour, const std::string& label);

}  // namespace plug::host
