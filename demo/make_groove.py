#!/usr/bin/env python3
"""Writes groove.mid, the demo's drum groove: eight bars of a rock beat at
120 beats a minute on MIDI channel 10 with General MIDI drum notes, a crash on
bars 1 and 5, an open hi-hat at the end of every fourth bar and a tom fill
into the last bar's end. A type 1 file: a tempo track and a drum track that
uses running status (note-offs as note-ons of velocity 0).

    python3 demo/make_groove.py demo/groove.mid
"""
import struct
import sys

TICKS = 480           # ticks a quarter note
SIXTEENTH = TICKS // 4
TEMPO_BPM = 120
BARS = 8
CHANNEL = 9           # channel 10, counted from 0

KICK, RIM, SNARE, CLAP, CLOSED_HAT, PEDAL_HAT, OPEN_HAT = 36, 37, 38, 39, 42, 44, 46
LOW_TOM, MID_TOM, HIGH_TOM, CRASH, RIDE = 45, 47, 50, 49, 51


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def chunk(kind, payload):
    return kind + struct.pack('>I', len(payload)) + payload


def tempo_track():
    micros = 60_000_000 // TEMPO_BPM
    events = b''
    events += variable_length(0) + b'\xff\x03' + variable_length(6) + b'Groove'
    events += variable_length(0) + b'\xff\x58\x04' + bytes([4, 2, 24, 8])
    events += variable_length(0) + b'\xff\x51\x03' + micros.to_bytes(3, 'big')
    events += variable_length(BARS * 4 * TICKS) + b'\xff\x2f\x00'
    return chunk(b'MTrk', events)


def hits():
    """(tick, note, velocity) of every hit."""
    out = []
    for bar in range(BARS):
        start = bar * 16 * SIXTEENTH
        fill = bar == BARS - 1
        last_of_four = bar % 4 == 3
        for step in range(16):
            t = start + step * SIXTEENTH
            if fill and step >= 8:
                continue
            if step % 2 == 0:
                hat = OPEN_HAT if (last_of_four and step == 14) else CLOSED_HAT
                out.append((t, hat, 92 if step % 4 == 0 else 64))
            if step in (0, 10) or (step == 7 and bar % 2 == 1):
                out.append((t, KICK, 118 if step == 0 else 100))
            if step in (4, 12):
                out.append((t, SNARE, 112))
            if step == 15 and bar % 2 == 0:
                out.append((t, SNARE, 38))  # ghost note
        if bar in (0, 4):
            out.append((start, CRASH, 110))
        if fill:
            for i, note in enumerate([HIGH_TOM, HIGH_TOM, MID_TOM, MID_TOM, LOW_TOM, LOW_TOM, SNARE, SNARE]):
                out.append((start + (8 + i) * SIXTEENTH, note, 90 + 4 * i))
            out.append((start + 8 * SIXTEENTH, KICK, 110))
            out.append((start + 12 * SIXTEENTH, KICK, 110))
    out.append((BARS * 16 * SIXTEENTH, CRASH, 120))
    out.append((BARS * 16 * SIXTEENTH, KICK, 120))
    return out


def drum_track():
    events = []  # (tick, order, note, velocity): note-offs sort before note-ons at one tick
    for tick, note, velocity in hits():
        events.append((tick, 1, note, velocity))
        events.append((tick + SIXTEENTH // 2, 0, note, 0))
    events.sort()
    payload = variable_length(0) + b'\xff\x03' + variable_length(5) + b'Drums'
    now = 0
    running = None
    for tick, _, note, velocity in events:
        payload += variable_length(tick - now)
        now = tick
        status = 0x90 | CHANNEL
        if status != running:
            payload += bytes([status])
            running = status
        payload += bytes([note, velocity])
    payload += variable_length(TICKS) + b'\xff\x2f\x00'
    return chunk(b'MTrk', payload)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else 'groove.mid'
    header = chunk(b'MThd', struct.pack('>HHH', 1, 2, TICKS))
    with open(path, 'wb') as f:
        f.write(header + tempo_track() + drum_track())


if __name__ == '__main__':
    main()
