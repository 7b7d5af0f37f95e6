#!/usr/bin/env python3
"""Writes the default instrument set, config/kelvran.cfg, from the patch files of the
freepats package (Debian package freepats, /usr/share/midi/freepats).

Tone_000/NNN_Name.pat plays General MIDI program NNN and Drum_000/NNN_Name.pat plays drum note
NNN. Every program 0-127 gets a line. A program without a file of its own plays the nearest
existing program of its family (the 16 groups of 8 programs), nearest by number unless
STAND_INS names a closer sound. Every drum note that has a file gets a line, and so does every
other note of the extended drum map, 27-87, through DRUM_SUBSTITUTES.

A drum sound is played at a fixed note, which is its slot's note unless the line gives one,
and its sample is tuned so that this note sounds at the recording's root frequency. Most of
these patches give a root of middle C whatever their slot, so each drum line names the note
nearest to its patch's own root (read from the patch header): the drum then sounds as it was
recorded.

    scripts/make-default-config.py [freepats-directory] > config/kelvran.cfg
"""

import math
import os
import re
import struct
import sys

PROGRAM_NAMES = [
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano",
    "Honky-tonk Piano", "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music Box", "Vibraphone", "Marimba", "Xylophone",
    "Tubular Bells", "Dulcimer",
    "Drawbar Organ", "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ",
    "Accordion", "Harmonica", "Tango Accordion",
    "Nylon Guitar", "Steel Guitar", "Jazz Guitar", "Clean Electric Guitar",
    "Muted Electric Guitar", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Finger Bass", "Pick Bass", "Fretless Bass", "Slap Bass 1",
    "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings",
    "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section",
    "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn",
    "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Shakuhachi", "Whistle",
    "Ocarina",
    "Square Lead", "Sawtooth Lead", "Calliope Lead", "Chiff Lead", "Charang Lead",
    "Voice Lead", "Fifths Lead", "Bass and Lead",
    "New Age Pad", "Warm Pad", "Polysynth Pad", "Choir Pad", "Bowed Pad", "Metallic Pad",
    "Halo Pad", "Sweep Pad",
    "Rain", "Soundtrack", "Crystal", "Atmosphere", "Brightness", "Goblins", "Echoes",
    "Sci-fi",
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom",
    "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring",
    "Helicopter", "Applause", "Gunshot",
]

# Missing programs whose nearest neighbour by number sounds less alike than another program,
# of the same family or another one.
STAND_INS = {
    18: 16,   # rock organ: the drawbar organ, not the church organ
    20: 21,   # reed organ: the accordion's reeds
    31: 27,   # guitar harmonics: a clean electric guitar
    51: 48,   # synth strings: strings, not voices
    55: 48,   # orchestra hit: the marcato string ensemble
    91: 94,   # choir pad: the voice-like halo pad
    109: 68,  # bagpipe: a double reed, the oboe
    110: 40,  # fiddle: the violin
    111: 68,  # shanai: a double reed, the oboe
    116: 47,  # taiko drum: a big tuned drum, the timpani
    121: 122,  # breath noise: a noise, the seashore
    126: 122,  # applause: a noise, the seashore
}

# Missing programs best played by a drum patch, pitched by the note like any program.
DRUM_STAND_INS = {
    117: 47,  # melodic tom: a tom
}

DRUM_NAMES = {
    27: "High Q", 28: "Slap", 29: "Scratch Push", 30: "Scratch Pull", 31: "Sticks",
    32: "Square Click", 33: "Metronome Click", 34: "Metronome Bell",
    35: "Acoustic Bass Drum", 36: "Bass Drum 1", 37: "Side Stick", 38: "Acoustic Snare",
    39: "Hand Clap", 40: "Electric Snare", 41: "Low Floor Tom", 42: "Closed Hi-Hat",
    43: "High Floor Tom", 44: "Pedal Hi-Hat", 45: "Low Tom", 46: "Open Hi-Hat",
    47: "Low-Mid Tom", 48: "Hi-Mid Tom", 49: "Crash Cymbal 1", 50: "High Tom",
    51: "Ride Cymbal 1", 52: "Chinese Cymbal", 53: "Ride Bell", 54: "Tambourine",
    55: "Splash Cymbal", 56: "Cowbell", 57: "Crash Cymbal 2", 58: "Vibraslap",
    59: "Ride Cymbal 2", 60: "Hi Bongo", 61: "Low Bongo", 62: "Mute Hi Conga",
    63: "Open Hi Conga", 64: "Low Conga", 65: "High Timbale", 66: "Low Timbale",
    67: "High Agogo", 68: "Low Agogo", 69: "Cabasa", 70: "Maracas", 71: "Short Whistle",
    72: "Long Whistle", 73: "Short Guiro", 74: "Long Guiro", 75: "Claves",
    76: "Hi Wood Block", 77: "Low Wood Block", 78: "Mute Cuica", 79: "Open Cuica",
    80: "Mute Triangle", 81: "Open Triangle", 82: "Shaker", 83: "Jingle Bell",
    84: "Belltree", 85: "Castanets", 86: "Mute Surdo", 87: "Open Surdo",
}
DRUM_RANGE = range(27, 88)

# Drum notes of the extended map without a file of their own: the closest similar sound,
# in order of preference.
DRUM_SUBSTITUTES = {
    27: [31], 28: [39], 29: [73], 30: [74], 31: [37], 32: [33], 33: [32], 34: [56],
    35: [36], 36: [35], 37: [31], 38: [40], 39: [28], 40: [38], 41: [43], 42: [44],
    43: [41], 44: [42], 45: [47], 46: [42], 47: [45], 48: [50], 49: [57], 50: [48],
    51: [59], 52: [49], 53: [51], 54: [69], 55: [49], 56: [67], 57: [49], 58: [69],
    59: [51], 60: [61], 61: [60], 62: [63], 63: [62], 64: [63], 65: [66], 66: [65],
    67: [68], 68: [67], 69: [70], 70: [69], 71: [72], 72: [71], 73: [74], 74: [73],
    75: [76], 76: [77], 77: [76], 78: [79], 79: [78], 80: [81], 81: [80], 82: [70, 69],
    83: [54, 84], 84: [81, 53], 85: [75, 76], 86: [41, 43], 87: [41, 43],
}

PATCH_NAME = re.compile(r"^(\d{3})_.*\.pat$")


def patches(folder):
    """Number -> file name, for the NNN_Name.pat files of a folder."""
    found = {}
    for name in sorted(os.listdir(folder)):
        match = PATCH_NAME.match(name)
        if match:
            found.setdefault(int(match.group(1)), name)
    return found


def nearest_in_family(program, tones):
    if program in STAND_INS and STAND_INS[program] in tones:
        return STAND_INS[program]
    family = range(program // 8 * 8, program // 8 * 8 + 8)
    candidates = [p for p in family if p in tones]
    if not candidates:
        candidates = list(tones)  # a whole family missing: the nearest of any
    return min(candidates, key=lambda p: (abs(p - program), p))


def drum_substitute(note, drums):
    for choice in DRUM_SUBSTITUTES.get(note, []):
        if choice in drums:
            return choice
    return min(drums, key=lambda n: (abs(n - note), n))


# A GF1 patch: the file header (239 bytes with its instrument and layer headers), then each
# sample's 96-byte header, whose root frequency, in thousandths of a hertz, is at offset 30.
PATCH_HEADER_BYTES = 239
ROOT_FREQUENCY_OFFSET = PATCH_HEADER_BYTES + 30


def root_note(path):
    """The MIDI note nearest to the root frequency of the patch's first sample (the one a drum
    plays)."""
    with open(path, "rb") as patch:
        header = patch.read(ROOT_FREQUENCY_OFFSET + 4)
    if len(header) < ROOT_FREQUENCY_OFFSET + 4:
        sys.exit(f"{path}: not a patch file")
    (root,) = struct.unpack_from("<i", header, ROOT_FREQUENCY_OFFSET)
    if root <= 0:
        sys.exit(f"{path}: no root frequency")
    note = round(69 + 12 * math.log2(root / 440000))
    return min(max(note, 1), 127)  # note 0 would mean no fixed note


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/midi/freepats"
    tones = patches(os.path.join(root, "Tone_000"))
    drums = patches(os.path.join(root, "Drum_000"))
    if not tones or not drums:
        sys.exit(f"no patches found under {root}")

    out = [
        "# Default instrument set of KELVRAN: the freepats patches (Debian package freepats).",
        "# Generated by scripts/make-default-config.py from the patch files; edit the script",
        "# rather than this file. Programs without a patch of their own play the nearest",
        "# instrument of their General MIDI family, or a closer sound; drum notes without one",
        "# play the closest similar drum sound. Each drum plays at the note of its patch's",
        "# root, so that it sounds at the pitch it was recorded at.",
        "",
        f"dir {root}",
        "",
        "bank 0",
    ]
    for program in range(128):
        drum = DRUM_STAND_INS.get(program)
        if program not in tones and drum in drums:
            out.append(f"# {program} {PROGRAM_NAMES[program]}: played by drum "
                       f"{drum} {DRUM_NAMES[drum]}")
            out.append(f"{program} Drum_000/{drums[drum]}")
            continue
        source = program if program in tones else nearest_in_family(program, tones)
        if source != program:
            out.append(f"# {program} {PROGRAM_NAMES[program]}: played by "
                       f"{source} {PROGRAM_NAMES[source]}")
        out.append(f"{program} Tone_000/{tones[source]}")

    out += ["", "drumset 0"]
    for note in sorted(set(DRUM_RANGE) | set(drums)):
        source = note if note in drums else drum_substitute(note, drums)
        if source != note:
            out.append(f"# {note} {DRUM_NAMES.get(note, 'drum')}: played by "
                       f"{source} {DRUM_NAMES.get(source, 'drum')}")
        patch = drums[source]
        out.append(f"{note} Drum_000/{patch} note={root_note(os.path.join(root, 'Drum_000', patch))}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
