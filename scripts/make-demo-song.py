#!/usr/bin/env python3
"""Writes demo/demo-song.mid, the short song that `make demo` renders.

Sixteen bars at 100 quarter notes a minute: piano chords, a bass line, a vibraphone
melody and a drum kit, over the progression C, A minor, F, G. Run it again to renew the
file; the output is the same every time.
"""
import struct
from pathlib import Path

DIVISION = 480
BAR = 4 * DIVISION


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def track(events):
    """events: list of (tick, bytes); returns an MTrk chunk."""
    body = b""
    now = 0
    for tick, data in sorted(events, key=lambda e: e[0]):
        body += vlq(tick - now) + data
        now = tick
    body += vlq(0) + b"\xFF\x2F\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def note(events, channel, start, length, key, velocity):
    events.append((start, bytes([0x90 | channel, key, velocity])))
    events.append((start + length, bytes([0x80 | channel, key, 64])))


CHORDS = [(48, [60, 64, 67]), (45, [57, 60, 64]), (41, [57, 60, 65]), (43, [55, 59, 62])]
MELODY = [  # (beat within the four-bar phrase, length in beats, key)
    (0, 1, 72), (1, 1, 74), (2, 2, 76), (4, 1.5, 72), (5.5, 0.5, 71), (6, 2, 69),
    (8, 1, 69), (9, 1, 72), (10, 2, 77), (12, 1, 74), (13, 1, 71), (14, 2, 67),
]


def main():
    tempo = [(0, b"\xFF\x51\x03" + (600000).to_bytes(3, "big")),
             (0, b"\xFF\x03\x04Demo")]
    piano, bass, melody, drums = [], [], [], []
    piano.append((0, bytes([0xC0, 0])))
    bass.append((0, bytes([0xC1, 33])))
    melody.append((0, bytes([0xC2, 11])))
    melody.append((0, bytes([0xB2, 10, 80])))
    piano.append((0, bytes([0xB0, 10, 50])))
    for bar in range(16):
        root, chord = CHORDS[bar % 4]
        start = bar * BAR
        for key in chord:
            note(piano, 0, start, BAR - 60, key, 70)
        for beat in range(4):
            note(bass, 1, start + beat * DIVISION, DIVISION - 40,
                 root - 12 + (7 if beat == 2 else 0), 96)
            kick_or_snare = 36 if beat % 2 == 0 else 38
            note(drums, 9, start + beat * DIVISION, DIVISION // 2, kick_or_snare, 100)
            for half in range(2):
                note(drums, 9, start + beat * DIVISION + half * DIVISION // 2,
                     DIVISION // 4, 42, 60)
        if bar >= 4:
            phrase_start = (bar // 4) * 4 * BAR
            for beat, length, key in MELODY:
                tick = phrase_start + int(beat * DIVISION)
                if start <= tick < start + BAR:
                    note(melody, 2, tick, int(length * DIVISION) - 30, key, 90)
    ending = 16 * BAR
    for key in [48, 60, 64, 67, 72]:
        note(piano, 0, ending, 2 * BAR, key, 80)
    note(drums, 9, ending, DIVISION, 49, 100)
    note(drums, 9, ending, DIVISION, 36, 100)
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 5, DIVISION)
    song = header + b"".join(track(t) for t in (tempo, piano, bass, melody, drums))
    out = Path(__file__).resolve().parent.parent / "demo" / "demo-song.mid"
    out.write_bytes(song)
    print(f"wrote {out} ({len(song)} bytes)")


if __name__ == "__main__":
    main()
