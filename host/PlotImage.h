// A small RGB raster for the host's pictures: anti-aliased lines, filled
// rectangles and text in a built-in 5 x 7 pixel font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plug::host {

struct Rgb {
    uint8_t r, g, b;
};

class PlotImage {
public:
    PlotImage(int width, int height, Rgb background);

    int width() const { return width_; }
    int height() const { return height_; }
    // Rows top to bottom, three bytes a pixel.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    Rgb pixel(int x, int y) const;

    // Mixes `colour` into a pixel with coverage 0..1; outside pixels are ignored.
    void blend(int x, int y, Rgb colour, double coverage);
    void fillRect(int x, int y, int w, int h, Rgb colour, double coverage = 1.0);
    // A line of `widthPx` with round ends, coverage from the distance to it.
    void line(double x0, double y0, double x1, double y1, Rgb colour, double widthPx = 1.0);
    void dashedLine(double x0, double y0, double x1, double y1, Rgb colour, double dashPx = 4.0);
    // Text with its top-left corner at (x, y); characters outside printable
    // ASCII draw as '?'. Each font pixel becomes scale x scale pixels.
    void text(int x, int y, const std::string& s, Rgb colour, int scale = 1);
    static int textWidth(const std::string& s, int scale = 1);
    static int textHeight(int scale = 1) { return 7 * scale; }

private:
    int width_, height_;
    std::vector<uint8_t> pixels_;
};

}  // namespace plug::host
