#!/usr/bin/env python3
"""Writes the generated seeds of the fuzz corpora: small GF1 patches (fuzz/corpus/patch),
configuration files (fuzz/corpus/config) and whole-render inputs (fuzz/corpus/render, a
10-byte header, a patch and a song; see render_fuzz.cpp). The MIDI seeds are real files
copied in fuzz/corpus/midi. Run from anywhere; the output is committed."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


def sample(values, modes=0x01, loop=(0, 0), fractions=0, rate=44100, root=261626,
           rates=(0x3F, 0x20, 0x10, 0x08, 0x08, 0x08), offsets=(250, 240, 230, 20, 10, 0),
           tremolo=(0, 0, 0), vibrato=(0, 0, 0), panning=7, low=8176, high=12543854):
    wide = modes & 0x01
    data = b"".join(struct.pack("<h" if wide else "<b", v) if modes & 0x02 == 0 else
                    struct.pack("<H" if wide else "<B", v) for v in values)
    header = bytearray(96)
    header[0:4] = b"wave"
    header[7] = fractions
    struct.pack_into("<iiiHiii", header, 8, len(data), loop[0], loop[1], rate, low, high, root)
    header[36] = panning
    header[37:43] = bytes(rates)
    header[43:49] = bytes(offsets)
    header[49:52] = bytes(tremolo)
    header[52:55] = bytes(vibrato)
    header[55] = modes
    return bytes(header) + data


def patch(samples, magic=b"GF1PATCH110"):
    header = bytearray(239)
    header[0:len(magic)] = magic
    header[12:21] = b"ID#000002"
    header[22:32] = b"fuzz patch"
    header[82] = 1
    header[151] = 1
    header[198] = len(samples)
    return bytes(header) + b"".join(samples)


def sine(n, amplitude=12000, period=32):
    return [int(amplitude * math.sin(2 * math.pi * i / period)) for i in range(n)]


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def midi(tracks, fmt=1, division=96):
    out = b"MThd" + struct.pack(">ihhh", 6, fmt, len(tracks), division)
    for events in tracks:
        body = b"".join(variable_length(delta) + bytes(message) for delta, message in events)
        body += b"\x00\xff\x2f\x00"
        out += b"MTrk" + struct.pack(">i", len(body)) + body
    return out


def write(folder, name, data):
    path = os.path.join(CORPUS, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


PATCHES = {
    "plain16.pat": patch([sample(sine(64))]),
    "loop16.pat": patch([sample(sine(128), modes=0x01 | 0x04 | 0x20 | 0x40, loop=(64, 192),
                                fractions=0x84)]),
    "bidir8-unsigned.pat": patch([sample([128 + v // 256 for v in sine(100)],
                                         modes=0x02 | 0x04 | 0x08 | 0x40, loop=(20, 80))]),
    "backward8.pat": patch([sample([v // 256 for v in sine(50)], modes=0x10, loop=(10, 40))],
                           magic=b"GF1PATCH100"),
    "tremolo-vibrato.pat": patch([sample(sine(96), modes=0x01 | 0x04 | 0x40, loop=(32, 160),
                                         tremolo=(10, 40, 80), vibrato=(20, 60, 90))]),
    "two-samples.pat": patch([sample(sine(40), low=8176, high=300000, root=261626),
                              sample(sine(40, period=16), low=300001, high=12543854,
                                     root=523251, modes=0x01 | 0x04 | 0x40, loop=(10, 70))]),
    "envelope-extremes.pat": patch([sample(sine(64), modes=0x01 | 0x04 | 0x20 | 0x40,
                                           loop=(0, 128), rates=(0, 0xFF, 0x3F, 0, 0xC1, 0x01),
                                           offsets=(255, 0, 255, 0, 255, 99))]),
}

for name, data in PATCHES.items():
    write("patch", name, data)

CONFIGS = {
    "banks.cfg": b"dir patches\nbank 0\n0 acpiano.pat amp=120 pan=left\n1 x note=60 keep=env\n"
                 b"drumset 0\n35 kick strip=loop strip=env strip=tail pan=-100\n"
                 b"bank 3\n5 y pan=center amp=800\ndefault piano\n",
    "source-self.cfg": b"# reads itself\nbank 1\n7 z pan=right\nsource fuzz.cfg\n",
    "errors.cfg": b"bank 200\n",
    "options.cfg": b"drumset 5\n60 snare.pat pan=101 note=1 amp=0 keep=loop\n",
}
for name, data in CONFIGS.items():
    write("config", name, data)


def render_input(flags, ratio, voices, options, patch_bytes, song, commands=b"\0\0\0\0"):
    return (bytes([flags, ratio, voices, options]) + struct.pack("<H", len(patch_bytes)) +
            commands + patch_bytes + song)


SONGS = {
    "notes": midi([[(0, [0xC0, 0]), (0, [0x90, 60, 100]), (48, [0x80, 60, 0]),
                    (0, [0x99, 36, 90]), (24, [0x89, 36, 0])]], fmt=0),
    "bend": midi([[(0, [0xB0, 101, 0]), (0, [0xB0, 100, 0]), (0, [0xB0, 6, 127]),
                   (0, [0x90, 40, 127]), (10, [0xE0, 0, 0]), (10, [0xE0, 0x7F, 0x7F]),
                   (10, [0xB0, 64, 127]), (0, [0x80, 40, 0]), (20, [0xB0, 64, 0])],
                  [(5, [0xFF, 0x51, 3, 0, 0, 1]), (0, [0x91, 72, 80]), (40, [0xB1, 123, 0])]]),
    "controllers": midi([[(0, [0xB0, 7, 30]), (0, [0xB0, 10, 0]), (0, [0xB0, 11, 60]),
                          (0, [0x90, 50, 64]), (0, [0xA0, 50, 20]), (30, [0xB0, 121, 0]),
                          (0, [0xB0, 120, 0]), (0, [0xB0, 0, 1]), (0, [0xC0, 3]),
                          (0, [0x90, 51, 64]), (200, [0x80, 51, 64])]]),
}

write("render", "plain-notes", render_input(0x02, 0, 15, 0, PATCHES["plain16.pat"],
                                            SONGS["notes"]))
write("render", "loop-bend", render_input(0x00, 0, 31, 0x30, PATCHES["loop16.pat"],
                                          SONGS["bend"]))
write("render", "bidir-mono-commands", render_input(0x25, 7, 3, 0x0F,
                                                    PATCHES["bidir8-unsigned.pat"],
                                                    SONGS["controllers"], b"\x04\x05\x08\x03"))
write("render", "vibrato-default", render_input(0xC1, 255, 47, 0x41,
                                                PATCHES["tremolo-vibrato.pat"], SONGS["bend"]))
write("render", "two-samples", render_input(0x12, 1, 0, 0x22, PATCHES["two-samples.pat"],
                                            SONGS["controllers"]))
write("render", "envelope", render_input(0x08, 0, 5, 0x10, PATCHES["envelope-extremes.pat"],
                                         SONGS["notes"]))
