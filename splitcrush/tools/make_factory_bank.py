#!/usr/bin/python3
"""Generates splitcrush/SplitcrushFactoryBank.cpp, the compiled-in factory bank.

The bank is four program images of 6500 bytes as upper-case hexadecimal text:
parameters 0-7 as normalised big-endian floats, the 64 shape presets with
every 4-byte group byte-reversed, the preset count as a big-endian float and
the 64-byte program name. Slot 0 of each program is current (Preset 0) and its
values are the program's parameters 0-6. Unused slots are zero, except slots
8-15 of programs 1-3, which hold copies of program 0's "60s Lead" named
"G_60s Lead".
Drives that are thirds of a dB (printed as .333 / .667) are stored as exact
thirds; every other value is the float nearest to the figure below.
Run: /usr/bin/python3 splitcrush/tools/make_factory_bank.py > splitcrush/SplitcrushFactoryBank.cpp
"""
import struct
import sys

import numpy as np

f32 = np.float32

PROGRAM_NAMES = ["Default", "Guitar", "Bass", "Drums"]
# (name, curve, drives 1-4 dB, edges e0-e4 Hz, band gains 1-4 dB, In dB, Out dB)
PROGRAMS = [
    [
        ('Default', 0, [0.0, 0.0, 0.0, 0.0], [25.0, 136.241, 742.462, 4046.145, 22049.998], [0.0, 0.0, 0.0, 0.0], 0.0, 0.0),
        ('DrumSmasher', 0, [17.667, 12.0, 0.0, 20.0], [25.0, 95.93, 4046.145, 6459.174, 13028.093], [12.0, 12.0, -12.0, 4.5], 4.0, -18.0),
        ('AnalogDrums', 1, [20.0, 13.0, 13.0, 20.0], [187.629, 1849.065, 2937.978, 4929.503, 8975.225], [12.0, 12.0, 12.0, 12.0], -2.0, -18.0),
        ('DrumsOfDoom', 1, [20.0, 10.667, 0.333, 5.333], [25.0, 233.31, 4073.792, 5648.709, 13877.544], [12.0, 12.0, 0.0, 7.0], 20.0, -17.0),
        ('DrumSqueeze', 2, [20.0, 10.667, 0.333, 20.0], [25.0, 233.31, 2118.841, 5648.709, 13877.544], [-12.0, 12.0, 12.0, -12.0], 16.0, -12.0),
        ('Tightener', 2, [20.0, 7.667, 14.0, 6.333], [59.816, 94.966, 752.643, 4929.503, 13877.544], [6.0, 8.5, 12.0, 12.0], 1.0, -11.5),
        ('GrungeKord', 3, [0.0, 0.0, 0.0, -0.333], [55.079, 500.208, 1043.613, 2006.503, 22050.006], [12.0, 12.0, 12.0, 12.0], 20.0, -16.0),
        ('Resofuzz', 2, [10.333, 0.0, -0.333, 18.0], [59.816, 306.356, 752.643, 3754.147, 6835.234], [8.5, -12.0, 8.5, 12.0], 6.5, -11.5),
        ('BigNoiseKord', 3, [1.333, 16.667, 18.333, -10.333], [25.0, 227.041, 1043.613, 3964.33, 8048.756], [-0.5, 12.0, 3.0, -12.0], 20.0, -12.0),
        ('Acoustifuzz', 3, [1.333, -8.667, 0.333, 20.0], [25.0, 100.283, 1043.613, 4929.503, 13877.544], [-0.5, 12.0, -12.0, 4.5], -13.5, -1.5),
        ('KordBright', 4, [-6.0, 0.0, 0.0, 11.667], [97.589, 693.588, 2006.503, 4668.151, 12445.02], [-2.5, -7.5, 12.0, 6.0], 8.0, -7.5),
        ('ChordRez', 1, [6.667, 0.0, 5.333, 0.0], [233.31, 402.27, 862.452, 1447.07, 22050.006], [12.0, -12.0, 12.0, -12.0], 17.5, -13.0),
        ('PowerChord', 1, [20.0, 14.0, 5.0, 0.333], [59.816, 290.113, 1043.613, 2118.841, 22050.006], [12.0, 12.0, -4.5, -12.0], 15.0, -13.5),
        ('KordKrunch+Hi', 4, [15.667, -5.333, -12.333, 8.333], [59.816, 200.612, 773.425, 4301.87, 8975.225], [1.5, 12.0, -4.5, 5.5], 15.0, -9.5),
        ('Basic Lead', 2, [9.333, 20.0, 4.0, -13.333], [78.481, 163.74, 460.96, 1570.28, 6651.573], [12.0, 12.0, -8.5, -12.0], 20.0, -7.0),
        ('Cutting Lead', 0, [-14.0, 16.667, -8.0, 16.333], [59.816, 215.004, 712.739, 1613.639, 4073.792], [12.0, 12.0, 12.0, -12.0], 20.0, -15.0),
        ('60s Lead', 1, [18.333, 9.667, -5.0, -20.0], [92.415, 215.004, 621.992, 1613.639, 6129.666], [2.0, 12.0, 7.5, -12.0], 20.0, -11.5),
    ],
    [
        ('Clean Licks', 4, [-4.667, 0.0, 7.333, 13.667], [101.706, 368.104, 742.462, 2687.185, 9725.699], [-6.0, -4.0, -3.0, -1.5], 6.0, 6.0),
        ('Light Fuzz', 4, [0.0, 11.667, 7.0, 0.0], [61.875, 230.587, 1837.595, 4682.969, 17969.523], [-5.0, -3.0, -1.5, 0.0], 6.4, 3.0),
        ('Narrow Minded', 2, [-7.333, -15.0, 5.333, -4.333], [55.047, 167.178, 742.462, 1541.963, 6848.084], [6.0, 6.0, 6.0, 6.0], 6.0, 6.0),
        ('Crystal Lead', 3, [-5.667, 5.0, 16.667, -9.667], [71.614, 136.241, 1151.102, 4046.145, 22049.994], [0.0, 12.0, 12.0, 0.0], -3.0, -3.0),
        ('Ripping Aluminium', 3, [9.333, 15.333, 19.333, -4.0], [78.178, 282.948, 1892.108, 4289.762, 13028.093], [3.0, 12.0, 6.0, -3.0], 3.0, -6.0),
        ('Heat The Seat', 3, [0.0, 10.333, 20.0, 7.667], [78.178, 259.19, 859.319, 5420.023, 22049.994], [6.0, 6.0, 12.0, 12.0], 3.0, 3.0),
        ('Disaster Area', 3, [20.0, 9.0, 16.667, 8.0], [50.425, 132.316, 308.883, 11256.431, 22049.994], [-3.0, 5.0, 5.0, -3.0], 0.0, 9.0),
        ('High Speed Fuzz', 4, [19.667, 11.333, 13.0, 0.0], [63.711, 136.241, 1151.102, 4821.89, 22049.994], [-6.0, 3.0, 6.0, 9.0], 6.0, 12.0),
    ],
    [
        ('Sulking Rhythm', 3, [6.333, 1.667, -3.667, -9.333], [25.0, 136.241, 1454.393, 4964.932, 22049.994], [3.0, 3.0, 6.0, 3.0], -6.0, 3.0),
        ('Bright Notes', 1, [8.0, 5.0, 11.667, 15.333], [25.0, 136.241, 742.462, 4046.145, 22049.994], [-3.0, 0.0, 3.0, 3.0], -6.0, 3.0),
        ('Fuzz Bass', 0, [3.333, -17.0, 10.667, -20.0], [25.0, 136.241, 742.462, 4046.145, 22049.994], [0.5, 3.0, 3.0, 0.3], 3.0, 6.0),
        ('Extra Top', 2, [3.333, -20.0, -5.333, -0.333], [25.0, 157.684, 742.462, 5420.023, 22049.994], [-6.0, 0.0, 0.0, 3.0], 3.0, 9.0),
        ('Fuzz Bass Deluxe', 1, [-4.0, 14.667, 20.0, -20.0], [25.0, 136.241, 742.462, 4046.145, 22049.994], [0.0, -3.0, -5.0, -12.0], 0.0, 2.5),
        ('Dangerous', 2, [0.0, 10.0, -6.333, 12.333], [25.0, 136.241, 1948.236, 10311.287, 22049.994], [-3.0, 3.0, -6.0, 2.5], 0.0, 6.0),
        ('Very Dangerous', 1, [-7.0, -20.0, 20.0, -16.333], [25.0, 117.714, 217.492, 4289.762, 22049.994], [3.0, 0.0, 6.0, 0.0], 0.0, 9.0),
        ('Really Dangerous', 3, [8.667, 4.667, 19.333, 11.0], [25.0, 136.241, 522.784, 4046.145, 22049.994], [3.0, 3.0, 6.0, 3.0], -6.0, 12.0),
    ],
    [
        ('Garage Drums', 3, [-9.333, -15.333, 0.0, 5.333], [55.047, 144.444, 938.085, 4046.145, 12652.746], [0.0, -12.0, 2.5, 0.0], 0.0, -3.0),
        ('Bathroom Blues', 0, [-10.667, 5.333, -9.667, 0.0], [58.361, 187.916, 368.104, 4046.145, 22049.994], [-3.0, 0.0, 8.5, 10.5], 0.0, 3.0),
        ('Underground Noise', 0, [11.667, 0.0, -11.667, -20.0], [67.547, 136.241, 742.462, 4046.145, 22049.994], [0.0, -3.0, -5.0, 0.0], 0.0, 5.0),
        ('Storm Groove', 0, [0.0, 7.333, 3.333, -7.667], [140.282, 390.268, 2321.762, 5263.869, 22049.994], [2.5, 0.0, 2.5, 0.0], 5.0, 6.0),
        ('Tight Drums', 0, [0.0, 8.333, 16.667, 0.0], [144.444, 205.14, 465.092, 1541.963, 6650.787], [3.0, 4.0, 4.0, 3.0], 0.0, 6.0),
        ('Quaker', 0, [10.0, 17.333, -13.0, -6.667], [73.738, 337.196, 1054.45, 8161.029, 22049.994], [9.0, 6.0, 3.0, 0.0], 0.0, 6.0),
        ('Gothic Whisper', 1, [-20.0, -9.667, -20.0, 0.0], [93.166, 282.948, 787.166, 3202.385, 22049.994], [-2.5, -5.0, -5.0, -2.5], 0.0, 9.0),
        ('Fuzz Drums', 3, [0.0, -6.0, 5.667, -10.0], [69.55, 230.587, 1587.704, 9445.497, 22049.994], [0.0, -12.0, 2.5, 0.0], 0.0, 12.0),
    ],
]

PRESET_SLOTS = 64
PRESET_BYTES = 100
PROGRAM_BYTES = 6500
# (min, max) of parameters 0-6 for their normalised form.
RANGES = [(-12.0, 12.0)] * 4 + [(-20.0, 20.0), (-20.0, 20.0), (0.0, 4.0)]


def drive_value(v):
    thirds = v * 3.0
    if abs(thirds - round(thirds)) < 0.01:
        return f32(round(thirds) / 3.0)
    return f32(v)


def preset_bytes(row, name=None):
    pname, curve, drives, edges, gains, in_db, out_db = row
    floats = [drive_value(d) for d in drives] + [f32(e) for e in edges] + [f32(g) for g in gains]
    floats += [f32(in_db), f32(out_db)]
    data = struct.pack("<15f", *floats) + struct.pack("<i", curve)
    text = (name or pname).encode("ascii")
    assert len(text) < 36
    return data + text + bytes(36 - len(text))


def normalised(value, lo, hi):
    # As the parameter store computes it: (v - min) * (1 / (max - min)) in float.
    span = f32(hi) - f32(lo)
    scale = f32(1.0) if span == f32(1.0) else f32(1.0) / span
    return f32(f32(f32(value) - f32(lo)) * scale)


def program_image(index):
    rows = PROGRAMS[index]
    slots = [bytes(PRESET_BYTES)] * PRESET_SLOTS
    for s, row in enumerate(rows):
        slots[s] = preset_bytes(row)
    if index > 0:
        lead = next(r for r in PROGRAMS[0] if r[0] == "60s Lead")
        for s in range(8, 16):
            slots[s] = preset_bytes(lead, "G_60s Lead")
    first = rows[0]
    values = list(first[4]) + [first[5], first[6], float(first[1])]
    params = [normalised(v, lo, hi) for v, (lo, hi) in zip(values, RANGES)] + [f32(0.0)]
    image = b"".join(struct.pack(">f", p) for p in params)
    presets = b"".join(slots)
    image += b"".join(presets[i:i + 4][::-1] for i in range(0, len(presets), 4))
    image += struct.pack(">f", float(len(rows)))
    name = PROGRAM_NAMES[index].encode("ascii")
    image += name + bytes(64 - len(name))
    assert len(image) == PROGRAM_BYTES
    return image


def main():
    bank = b"".join(program_image(i) for i in range(4))
    text = bank.hex().upper()
    w = sys.stdout.write
    w("// Generated by splitcrush/tools/make_factory_bank.py; do not edit by hand.\n")
    w('#include "splitcrush/SplitcrushFactoryBank.h"\n\nnamespace plug {\n\n')
    w("// Four program images of 6500 bytes, two hexadecimal digits a byte.\n")
    w("const char kSplitcrushFactoryBank[] =\n")
    for i in range(0, len(text), 100):
        w('    "%s"%s\n' % (text[i:i + 100], ";" if i + 100 >= len(text) else ""))
    w("\n}  // namespace plug\n")


if __name__ == "__main__":
    main()
