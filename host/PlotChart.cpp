/*
 * Lays out a chart in a rectangle and draws it into a PlotImage, plus a waveform lane. position
 * turns an axis value into a clamped fraction of its range, linear or logarithmic, and mapX and
 * mapY scale that fraction onto the plot area, with y flipped so larger values sit higher. draw
 * paints the area, grid and labels, then each series and its legend row, and the frame last so it
 * lies over the curves.
 */
#include "host/PlotChart.h"

#include <algorithm>
#include <cmath>

namespace plug::host {

namespace {

// Space around the plot area for the y tick labels, the right edge, the title and the x tick and
// axis labels; a 400 x 300 chart gets a 320 x 212 area.
constexpr int kMarginLeft = 64;
constexpr int kMarginRight = 16;
constexpr int kMarginTop = 48;
constexpr int kMarginBottom = 40;

// Moves each channel the fraction amount of the way towards 255: at 0.55 a channel of 100 becomes
// lround(185.25) = 185.
Rgb lighter(Rgb c, double amount) {
    auto mix = [amount](uint8_t v) { return static_cast<uint8_t>(std::lround(v + (255 - v) * amount)); };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

}  // namespace

PlotChart::PlotChart(int x, int y, int width, int height, PlotAxis xAxis, PlotAxis yAxis, std::string title)
    : x_(x), y_(y), width_(width), height_(height),
      areaX_(x + kMarginLeft), areaY_(y + kMarginTop),
      areaW_(std::max(1, width - kMarginLeft - kMarginRight)),
      areaH_(std::max(1, height - kMarginTop - kMarginBottom)),
      xAxis_(std::move(xAxis)), yAxis_(std::move(yAxis)), title_(std::move(title)) {}

// An empty or reversed range, or a non-finite result, gives 0. Logarithmic axes floor values at
// 1e-30 before the log, so zero or negative values fall to the low edge instead of producing NaN;
// on a 20...20000 axis, 632.5 lands near 0.5.
double PlotChart::position(const PlotAxis& axis, double value) {
    double t = 0.0;
    if (axis.logarithmic) {
        const double lo = std::log(std::max(axis.min, 1e-30)), hi = std::log(std::max(axis.max, 1e-30));
        t = hi > lo ? (std::log(std::max(value, 1e-30)) - lo) / (hi - lo) : 0.0;
    } else {
        t = axis.max > axis.min ? (value - axis.min) / (axis.max - axis.min) : 0.0;
    }
    return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
}

// Scaling by width minus 1 puts max on the last column inside the area: with areaX_ 64 and width
// 320, min maps to 64 and max to 383.
double PlotChart::mapX(double value) const { return areaX_ + position(xAxis_, value) * (areaW_ - 1); }
double PlotChart::mapY(double value) const { return areaY_ + (1.0 - position(yAxis_, value)) * (areaH_ - 1); }

void PlotChart::draw(PlotImage& image, const std::vector<PlotSeries>& series) const {
    using namespace plotcolour;
    image.text(x_ + 8, y_ + 8, title_, kText, 2);
    image.fillRect(areaX_, areaY_, areaW_, areaH_, kPlotArea);
    for (double t : xAxis_.ticks) {
        // Ticks outside the range are skipped rather than clamped onto the edge, and positions are
        // rounded so one-pixel grid lines hit whole pixels.
        if (t < xAxis_.min || t > xAxis_.max) continue;
        const double px = std::round(mapX(t));
        image.line(px, areaY_, px, areaY_ + areaH_ - 1, kGrid);
        const std::string s = xAxis_.format ? xAxis_.format(t) : std::to_string(t);
        image.text(static_cast<int>(px) - PlotImage::textWidth(s) / 2, areaY_ + areaH_ + 6, s, kText);
    }
    for (double t : yAxis_.ticks) {
        if (t < yAxis_.min || t > yAxis_.max) continue;
        const double py = std::round(mapY(t));
        image.line(areaX_, py, areaX_ + areaW_ - 1, py, kGrid);
        const std::string s = yAxis_.format ? yAxis_.format(t) : std::to_string(t);
        image.text(areaX_ - 6 - PlotImage::textWidth(s), static_cast<int>(py) - 3, s, kText);
    }
    image.text(areaX_ + areaW_ / 2 - PlotImage::textWidth(xAxis_.label) / 2, areaY_ + areaH_ + 22, xAxis_.label,
               kText);
    image.text(x_ + 8, areaY_ - 12, yAxis_.label, kText);

    int legendY = areaY_ + 8;
    for (const PlotSeries& s : series) {
        const std::size_t n = std::min(s.x.size(), s.y.size());
        for (std::size_t i = 1; i < n; ++i) {
            // A segment with either y not finite is skipped, leaving a gap; a non-finite x is not
            // skipped, but position maps it to the low edge.
            if (!std::isfinite(s.y[i - 1]) || !std::isfinite(s.y[i])) continue;
            const double x0 = mapX(s.x[i - 1]), y0 = mapY(s.y[i - 1]);
            const double x1 = mapX(s.x[i]), y1 = mapY(s.y[i]);
            if (s.dashed) {
                image.dashedLine(x0, y0, x1, y1, s.colour);
            } else {
                image.line(x0, y0, x1, y1, s.colour, s.widthPx);
            }
        }
        if (!s.name.empty()) {
            // Legend rows stack 12 pixels apart from 8 pixels below the area top: an 18-pixel
            // swatch, then the name 24 pixels after its start, ending 10 pixels inside the area's
            // right edge.
            const int lx = areaX_ + areaW_ - 8 - PlotImage::textWidth(s.name) - 26;
            image.line(lx, legendY + 3, lx + 18, legendY + 3, s.colour, s.dashed ? 1.0 : s.widthPx);
            image.text(lx + 24, legendY, s.name, kText);
            legendY += 12;
        }
    }
    // Half-pixel centres make each one-pixel edge cover the area's outermost row or column instead
    // of blending across two.
    const double r = areaX_ + areaW_ - 0.5, b = areaY_ + areaH_ - 0.5, l = areaX_ + 0.5, t = areaY_ + 0.5;
    image.line(l, t, r, t, kFrame);
    image.line(l, b, r, b, kFrame);
    image.line(l, t, l, b, kFrame);
    image.line(r, t, r, b, kFrame);
}

void drawWaveformLane(PlotImage& image, int x, int y, int width, int height, const AudioData& audio,
                      double seconds, Rgb colour, const std::string& label) {
    using namespace plotcolour;
    image.fillRect(x, y, width, height, kPlotArea);
    const double centre = y + height / 2.0;
    image.line(x, centre, x + width - 1, centre, kGrid);
    const std::size_t frames = audio.frameCount();
    const int channels = audio.channelCount();
    if (frames > 0 && channels > 0 && seconds > 0.0 && width > 0) {
        // For example 2 seconds at 48000 Hz across 400 columns gives 240 frames a column; columns
        // beyond the audio's end get begin >= end and are left empty.
        const double framesPerColumn = seconds * audio.sampleRate / width;
        const Rgb light = lighter(colour, 0.55);
        for (int col = 0; col < width; ++col) {
            const std::size_t begin = static_cast<std::size_t>(col * framesPerColumn);
            const std::size_t end = std::min(frames, static_cast<std::size_t>((col + 1) * framesPerColumn));
            if (begin >= end) continue;
            double lo = 1e9, hi = -1e9, sum = 0.0;
            for (std::size_t i = begin; i < end; ++i) {
                double v = 0.0;
                for (const auto& c : audio.channels) v += c[i];
                v /= channels;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sum += v * v;
            }
            const double rms = std::sqrt(sum / static_cast<double>(end - begin));
            const double scale = height / 2.0 - 2.0;
            auto yOf = [&](double v) { return centre - std::clamp(v, -1.0, 1.0) * scale; };
            // Rounding outward and forcing at least one pixel of height keeps silent or
            // near-constant columns visible as a one-pixel mark.
            const int top = static_cast<int>(std::floor(yOf(hi))), bottom = static_cast<int>(std::ceil(yOf(lo)));
            image.fillRect(x + col, top, 1, std::max(1, bottom - top), light);
            const int rmsTop = static_cast<int>(std::floor(yOf(rms))), rmsBottom = static_cast<int>(std::ceil(yOf(-rms)));
            image.fillRect(x + col, rmsTop, 1, std::max(1, rmsBottom - rmsTop), colour);
        }
    }
    image.text(x + 6, y + 5, label, kText);
    const double r = x + width - 0.5, b = y + height - 0.5, l = x + 0.5, t = y + 0.5;
    image.line(l, t, r, t, kFrame);
    image.line(l, b, r, b, kFrame);
    image.line(l, t, l, b, kFrame);
    image.line(r, t, r, b, kFrame);
}

}  // namespace plug::host
