#!/usr/bin/python3
"""Generates tierpress/TierpressFactoryBank.cpp, the compiled-in factory bank.

The bank is ten program images of 1392 bytes as upper-case hexadecimal text,
every 32-bit word big-endian: parameters 0-6 as normalised floats, parameters
7-14 as real floats, the curve block (per band 32 x values, 32 y values and
the point count as a 32-bit integer, bands 1-5 in order) and the program name
in a 32-byte NUL-padded field.

How the values are written below:
- gain and band_gains are the normalised values the image holds; a gain in
  dB is -12 + 24 * value, given in the comments rounded to 0.1 dB.
- borders are octave numbers (the border frequency is 2 ** value Hz), given
  in the comment in Hz.
- active_band counts from 0 (band 1); solo, compressor_type and limiter are
  0 or 1.
- curves lists for each of the five bands its (input, output) points, levels
  in [0, 1] where 1 is full scale; the stored point count is the number of
  points listed, and an empty list stores a count of 0, which the engine
  takes as no curve.
Every number is the shortest decimal whose nearest float32 is the stored
value, so it encodes to the same bits. Entries past a band's point count and
the rest of the name field are zero.

Run: python3 tierpress/tools/make_factory_bank.py > tierpress/TierpressFactoryBank.cpp
"""
import collections
import struct
import sys

Program = collections.namedtuple(
    "Program",
    "name gain solo band_gains active_band bands borders compressor_type limiter curves")

PROGRAMS = [
    Program(
        name="Default",
        gain=0.5,  # 0.0 dB
        solo=0,
        band_gains=(0.5, 0.5, 0.5, 0.5, 0.5),  # 0.0 / 0.0 / 0.0 / 0.0 / 0.0 dB
        active_band=1,
        bands=3,
        borders=(8, 11, 15, 16),  # 256 / 2048 / 32768 / 65536 Hz
        compressor_type=1,
        limiter=0,
        curves=(
            [(0, 0), (1, 1)],
            [(0, 0), (1, 1)],
            [(0, 0), (1, 1)],
            [],
            [],
        ),
    ),
    Program(
        name="FM Radio",
        gain=0.458333,  # -1.0 dB
        solo=0,
        band_gains=(0.625, 0.5, 0.5625, 0.625, 0.5),  # +3.0 / 0.0 / +1.5 / +3.0 / 0.0 dB
        active_band=2,
        bands=4,
        borders=(6.02768, 9.64449, 13.2871, 14.4285),  # 65 / 800 / 9996 / 22050 Hz
        compressor_type=1,
        limiter=1,
        curves=(
            [(0, 0), (0.14744, 0.87179), (1, 1)],
            [(0, 0), (0.3141, 0.67949), (1, 1)],
            [(0, 0), (0.25641, 0.74359), (1, 1)],
            [(0, 0), (0.20513, 0.8141), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
    Program(
        name="Electric Bass",
        gain=0.5,  # 0.0 dB
        solo=0,
        band_gains=(0.604167, 0.4625, 0.616667, 0.55, 0.5),  # +2.5 / -0.9 / +2.8 / +1.2 / 0.0 dB
        active_band=0,
        bands=4,
        borders=(6.31806, 8.66274, 11.2847, 14.4285),  # 80 / 405 / 2495 / 22050 Hz
        compressor_type=1,
        limiter=1,
        curves=(
            [(0, 0), (0.070513, 0.25), (0.10897, 0.35256), (0.16026, 0.44231), (0.24359, 0.51282), (1, 1)],
            [(0, 0), (0.064103, 0.17949), (0.14744, 0.26923), (0.25, 0.32692), (1, 0.58974)],
            [(0, 0), (0.096154, 0.42949), (0.22436, 0.62179), (1, 1)],
            [(0, 0), (0.21795, 0.76923), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
    Program(
        name="Electric Guitar",
        gain=0.458333,  # -1.0 dB
        solo=0,
        band_gains=(0.604167, 0.5625, 0.708333, 0.654167, 0.5),  # +2.5 / +1.5 / +5.0 / +3.7 / 0.0 dB
        active_band=2,
        bands=4,
        borders=(6.64265, 8.98466, 12.4264, 14.4285),  # 100 / 507 / 5505 / 22050 Hz
        compressor_type=1,
        limiter=1,
        curves=(
            [(0, 0), (0.076923, 0.25), (0.15385, 0.42949), (0.23077, 0.52564), (1, 1)],
            [(0, 0), (0.076923, 0.40385), (1, 0.78846)],
            [(0, 0), (0.089744, 0.39103), (0.13462, 0.51923), (0.21795, 0.62821), (1, 1)],
            [(0, 0), (0.25641, 0.66667), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
    Program(
        name="Acoustic Guitar",
        gain=0.270833,  # -5.5 dB
        solo=0,
        band_gains=(0.5, 0.541667, 0.666667, 0.604167, 0.5),  # 0.0 / +1.0 / +4.0 / +2.5 / 0.0 dB
        active_band=2,
        bands=4,
        borders=(6.31506, 8.01992, 12.8536, 14.4285),  # 80 / 260 / 7401 / 22050 Hz
        compressor_type=1,
        limiter=0,
        curves=(
            [(0, 0), (0.21795, 0.76923), (1, 1)],
            [(0, 0), (0.17949, 0.37821), (0.26923, 0.5), (0.40385, 0.5641), (1, 0.74359)],
            [(0, 0), (0.089744, 0.35897), (0.16026, 0.46795), (0.25, 0.58333), (1, 1)],
            [(0, 0), (0.051282, 0.23718), (0.10897, 0.35897), (0.19231, 0.48718), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
    Program(
        name="Bass Drum",
        gain=0.5,  # 0.0 dB
        solo=0,
        band_gains=(0.625, 0.5, 0.808333, 0.5, 0.5),  # +3.0 / 0.0 / +7.4 / 0.0 / 0.0 dB
        active_band=0,
        bands=3,
        borders=(5.91551, 9.6438, 15, 16),  # 60 / 800 / 32768 / 65536 Hz
        compressor_type=1,
        limiter=1,
        curves=(
            [(0, 0), (0.1859, 0.82051), (1, 1)],
            [(0, 0), (0.61538, 0.34615), (1, 1)],
            [(0, 0), (0.12179, 0.88462), (1, 1)],
            [(0, 0), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
    Program(
        name="Snare Drum",
        gain=0.5,  # 0.0 dB
        solo=0,
        band_gains=(0.5, 0.5, 0.604167, 0.741667, 0.5),  # 0.0 / 0.0 / +2.5 / +5.8 / 0.0 dB
        active_band=2,
        bands=4,
        borders=(6.31606, 8.82204, 11.5673, 14.4285),  # 80 / 453 / 3035 / 22050 Hz
        compressor_type=1,
        limiter=1,
        curves=(
            [(0, 0), (1, 1)],
            [(0, 0), (0.27564, 0.69872), (1, 1)],
            [(0, 0), (0.044872, 0.35897), (0.096154, 0.62821), (0.21154, 0.79487), (1, 1)],
            [(0, 0), (0.076923, 0.35256), (0.14103, 0.5641), (0.24359, 0.74359), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
    Program(
        name="Drumset",
        gain=0.5,  # 0.0 dB
        solo=0,
        band_gains=(0.708333, 0.5, 0.616667, 0.708333, 0.5),  # +5.0 / 0.0 / +2.8 / +5.0 / 0.0 dB
        active_band=0,
        bands=4,
        borders=(5.90786, 9.37522, 12.9236, 14.4285),  # 60 / 664 / 7769 / 22050 Hz
        compressor_type=1,
        limiter=1,
        curves=(
            [(0, 0), (0.16667, 0.84615), (1, 1)],
            [(0, 0), (0.12821, 0.44872), (0.33974, 0.66667), (1, 1)],
            [(0, 0), (0.076923, 0.36538), (0.22436, 0.62179), (1, 1)],
            [(0, 0), (0.10256, 0.24359), (0.19231, 0.39103), (0.32051, 0.54487), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
    Program(
        name="Vocals",
        gain=0.5,  # 0.0 dB
        solo=0,
        band_gains=(0.5, 0.5, 0.5, 0.5, 0.5),  # 0.0 / 0.0 / 0.0 / 0.0 / 0.0 dB
        active_band=1,
        bands=4,
        borders=(6.31806, 8.98466, 11.7086, 14.4285),  # 80 / 507 / 3347 / 22050 Hz
        compressor_type=1,
        limiter=1,
        curves=(
            [(0, 0), (1, 1)],
            [(0, 0), (0.032051, 0.32051), (0.083333, 0.4359), (0.16026, 0.51282), (0.24359, 0.58333), (1, 1)],
            [(0, 0), (0.038462, 0.3141), (0.089744, 0.4359), (0.16667, 0.51282), (0.24359, 0.57692), (1, 1)],
            [(0, 0), (0.070513, 0.30769), (0.11538, 0.41667), (0.17308, 0.50641), (0.24359, 0.57692), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
    Program(
        name="De-Essing",
        gain=0.5,  # 0.0 dB
        solo=0,
        band_gains=(0.5, 0.5, 0.5, 0.5, 0.5),  # 0.0 / 0.0 / 0.0 / 0.0 / 0.0 dB
        active_band=1,
        bands=2,
        borders=(11.2847, 14.4285, 14.4285, 14.9285),  # 2495 / 22050 / 22050 / 31184 Hz
        compressor_type=1,
        limiter=0,
        curves=(
            [(0, 0), (1, 1)],
            [(0, 0), (0.044872, 0.044872), (1, 0.25)],
            [(0, 0), (1, 1)],
            [(0, 0), (1, 1)],
            [(0, 0), (1, 1)],
        ),
    ),
]

PROGRAM_COUNT = 10
BANDS = 5
MAX_POINTS = 32
NAME_BYTES = 32
PROGRAM_BYTES = 1392
HEX_PER_LINE = 120


def f32(value):
    return struct.pack(">f", value)


def curve_bytes(points):
    assert len(points) <= MAX_POINTS
    xs = [x for x, _ in points] + [0.0] * (MAX_POINTS - len(points))
    ys = [y for _, y in points] + [0.0] * (MAX_POINTS - len(points))
    return b"".join(f32(v) for v in xs + ys) + struct.pack(">i", len(points))


def program_image(program):
    assert len(program.band_gains) == BANDS and len(program.borders) == BANDS - 1
    assert len(program.curves) == BANDS
    normalised = [program.gain, program.solo] + list(program.band_gains)
    real = [program.active_band, program.bands] + list(program.borders)
    real += [program.compressor_type, program.limiter]
    image = b"".join(f32(v) for v in normalised + real)
    image += b"".join(curve_bytes(points) for points in program.curves)
    name = program.name.encode("ascii")
    assert len(name) < NAME_BYTES
    image += name + bytes(NAME_BYTES - len(name))
    assert len(image) == PROGRAM_BYTES
    return image


def main():
    assert len(PROGRAMS) == PROGRAM_COUNT
    bank = b"".join(program_image(p) for p in PROGRAMS)
    text = bank.hex().upper()
    w = sys.stdout.write
    w('#include "tierpress/TierpressFactoryBank.h"\n\nnamespace plug {\n\n')
    w("// Ten program images of 1392 bytes, big-endian, two hexadecimal digits a byte.\n")
    w("extern const char kTierpressFactoryBank[] =\n")
    for i in range(0, len(text), HEX_PER_LINE):
        w('    "%s"%s\n' % (text[i:i + HEX_PER_LINE], ";" if i + HEX_PER_LINE >= len(text) else ""))
    w("\n}  // namespace plug\n")


if __name__ == "__main__":
    main()
