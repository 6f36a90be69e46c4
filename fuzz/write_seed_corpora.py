#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

The seeds are committed; run this again only to change them. Each is what a real user or burn
sends: cue sheets over the fuzz targets' fixture files (a.wav, b.bin, m.wav, e.bin, f.flac), WAVE headers,
the commands of a burn on the virtual recorder, and the answers of failing commands.

The audio decoder's seeds (corpus/audio_decoder_fuzzer/) are not written here: they are short
files of a sine with a title and a performer, written by libsndfile's own writers (FLAC, Ogg
Vorbis, Opus, MP3, CAF/ALAC, AIFC float, WAV variants), a few KB each, and kept as committed.
"""
import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = ROOT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("latin-1"))


# ---- cue sheets ----
CUE = {
    "wave-two-tracks.cue": 'FILE "a.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
                           '  TRACK 02 AUDIO\n    FLAGS DCP PRE\n    INDEX 00 00:00:01\n    INDEX 01 00:00:02\n',
    "binary-modes.cue": 'FILE b.bin BINARY\r\nTRACK 01 MODE1/2352\r\nINDEX 01 00:00:00\r\n'
                        'TRACK 02 AUDIO\r\nPREGAP 00:02:00\r\nINDEX 01 00:00:02\r\nPOSTGAP 00:01:00\r\n',
    "two-files-texts.cue": 'TITLE "Album"\nPERFORMER "Someone"\nFILE b.bin BINARY\nTRACK 01 AUDIO\n'
                           'ISRC ABCDE1234567\nINDEX 01 00:00:00\nFILE "x\\a.wav" wave\ntrack 02 audio\n'
                           'SONGWRITER "Other"\nindex 01 00:00:00;comment\nflags 4ch\n',
    "failures.cue": 'FILE m.wav WAVE\nFILE e.bin BINARY\nTRACK 01 CDI/2352\nINDEX 01 00:00:00\nREM x\n',
    "index-before-track.cue": 'INDEX 01 00:00:00\nFILE "a.wav\n',
    "many-indexes.cue": 'FILE a.wav WAVE\nTRACK 01 AUDIO\n' + ''.join(
        'INDEX %02d 00:00:%02d\n' % (i, i) for i in range(1, 4)) + 'TRACK 02 MODE2/2352\nINDEX 01 0:00:00\n',
}
# As ripping programs write them: comments, the catalog number, texts, a track that goes on into
# the next file, a hidden first track, other encodings (the values are Latin-1 text, written as
# such unless they are bytes).
CUE.update({
    "ripper-appended-gaps.cue": 'REM GENRE Rock\r\nREM DATE 1999\r\nREM DISCID 2A0B5C03\r\nCATALOG 0724384260927\r\n'
                                'PERFORMER "Band"\r\nTITLE "Album"\r\nFILE "f.flac" WAVE\r\n  TRACK 01 AUDIO\r\n'
                                '    TITLE "One"\r\n    ISRC GBAYE9900001\r\n    INDEX 01 00:00:00\r\n'
                                '  TRACK 02 AUDIO\r\n    INDEX 00 00:00:02\r\nFILE "a.wav" WAVE\r\n'
                                '    INDEX 01 00:00:00\r\nCDTEXTFILE "album.cdt"\r\n',
    "ripper-hidden-track.cue": 'FILE "f.flac" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:01\n'
                               '  TRACK 02 AUDIO\n    INDEX 00 00:00:02\n    INDEX 01 00:00:03\n    INDEX 02 00:00:04\n',
    "ripper-windows-1252.cue": 'TITLE "Caf\xe9 \x96 live"\r\nFILE "b.bin" MOTOROLA\r\n  TRACK 01 AUDIO\r\n'
                               '    INDEX 01 00:00:00\r\nFILE "f.flac" MP3\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n',
    "ripper-utf8-bom.cue": '\xef\xbb\xbfPERFORMER "Caf\xc3\xa9"\nFILE "f.flac" AIFF\n  TRACK 01 AUDIO\n'
                           '    PREGAP 00:00:30\n    INDEX 01 00:00:00\n    INDEX 03 00:00:01\n    INDEX 02 00:00:02\n',
})
for name, text in CUE.items():
    write("cue_sheet_fuzzer", name, text)


# ---- WAVE files ----
def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def fmt(channels=2, rate=44100, bits=16, extra=b""):
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8,
                                      channels * bits // 8, bits) + extra)


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


write("wave_chunks_fuzzer", "canonical.wav", riff(fmt(), chunk(b"data", bytes(64))))
write("wave_chunks_fuzzer", "list-first.wav", riff(chunk(b"LIST", b"INFOabc"), fmt(), chunk(b"data", bytes(40))))
write("wave_chunks_fuzzer", "extensible.wav", riff(fmt(extra=struct.pack("<H", 22) + bytes(22)),
                                                   chunk(b"data", bytes(30)), chunk(b"id3 ", b"tag")))
write("wave_chunks_fuzzer", "mono.wav", riff(fmt(1, 22050), chunk(b"data", bytes(50))))
# A data chunk that claims more than the file holds.
write("wave_chunks_fuzzer", "cut-short.wav", riff(fmt()) + b"data" + struct.pack("<I", 0xFFFFFFF0) + bytes(40))


# ---- recorder commands ----
def command(cdb, direction=0, length=0, data=b"", clock=0, fault=None):
    head = len(cdb) | (0x80 if fault else 0)
    out = bytes([head]) + (bytes(fault) if fault else b"") + bytes(cdb)
    out += bytes([direction | (clock << 2)]) + struct.pack("<H", length)
    return out + (data if direction == 2 else b"")


IN, OUT = 1, 2
STATES = {"blank-cdr": 2, "empty-drive": 0, "cdrw-two-sessions": 3 + 10 * 3, "dvd-plus-rw": 8,
          "tray-open": 2 + 10 * 1, "dvd-ram-formatted": 7, "cdr-with-identity": 2 + 10 * 2}
probe = b"".join([
    command([0x12, 0, 0, 0, 96, 0], IN, 96),
    command([0x00, 0, 0, 0, 0, 0]),
    command([0x46, 0x02, 0, 0, 0, 0, 0, 0x10, 0, 0], IN, 4096),
    command([0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0x01, 0, 0], IN, 256),
    command([0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0], IN, 34),
    command([0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 36, 0], IN, 36),
    command([0x43, 0x02, 0x02, 0, 0, 0, 0, 0x10, 0, 0], IN, 4096),
    command([0x23, 0, 0, 0, 0, 0, 0, 0x01, 0, 0], IN, 256),
    command([0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0], IN, 8),
    command([0xAD, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0], IN, 4096),
    command([0x43, 0x02, 0x05, 0, 0, 0, 0, 0x10, 0, 0], IN, 4096),
    command([0x42, 0x00, 0x40, 0x02, 0, 0, 0, 0, 24, 0], IN, 24),
    command([0x42, 0x00, 0x40, 0x03, 0, 0, 1, 0, 24, 0], IN, 24),
])
for name, state in STATES.items():
    write("recorder_commands_fuzzer", "probe-" + name, bytes([state, 0]) + probe)


def write_parameters(byte2, byte3, byte4):
    page = bytearray(8 + 52)
    page[8:13] = bytes([0x05, 0x32, byte2, byte3, byte4])
    page[8 + 15] = 0x96
    return bytes(page)


def cue_entry(ctl, tno, index, form, address):
    a = address + 150
    return bytes([ctl, tno, index, form, 0, a // 4500, a // 75 % 60, a % 75])


sheet = (cue_entry(1, 0, 0, 1, -150) + cue_entry(1, 1, 0, 0, -150) + cue_entry(1, 1, 1, 0, 0) +
         cue_entry(1, 0xAA, 1, 1, 2))
params = write_parameters(0x02, 0x00, 0x00)  # session at once
sao = b"".join([
    command([0x55, 0x10, 0, 0, 0, 0, 0, 0, len(params), 0], OUT, len(params), params),
    command([0x5D, 0, 0, 0, 0, 0, 0, 0, len(sheet), 0], OUT, len(sheet), sheet),
    command([0x2A, 0, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 2, 0], OUT, 2 * 2352, bytes(2 * 2352)),
    command([0x2A, 0, 0, 0, 0, 0, 0, 0, 2, 0], OUT, 2 * 2352, bytes(2 * 2352), clock=3),
    command([0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
    command([0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0], clock=20),
    command([0x00, 0, 0, 0, 0, 0], clock=63),
    command([0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0xF8, 0, 0], IN, 2352),
])
write("recorder_commands_fuzzer", "session-at-once-cdr", bytes([2, 0x40]) + sao)


def crc(data):
    value = 0
    for byte in data:
        value ^= byte << 8
        for _ in range(8):
            value = ((value << 1) ^ 0x1021 if value & 0x8000 else value << 1) & 0xFFFF
    return (~value & 0xFFFF).to_bytes(2, "big")


def rw_block(packs):
    """Four 18-byte packs in 96 bytes of R-W sub-channel, six bits a byte."""
    block = bytearray(96)
    for p in range(4):
        bits = int.from_bytes(packs[p % len(packs)], "big")
        for s in range(24):
            block[p * 24 + s] = (bits >> (138 - 6 * s)) & 0x3F
    return bytes(block)


# Session at once with the catalog number, an ISRC and CD-TEXT: ADR 2 and ADR 3 entries, the
# lead-in's form 41h from its start (-11634 on a blank 80-minute CD-R, 90:00:00 on), and the first
# blocks of R-W packs written there.
packs = [head + text + crc(head + text) for head, text in (
    (bytes([0x80, 0, 0, 0]), b"Album\0One\0\0\0"),
    (bytes([0x8F, 0, 1, 0]), bytes([0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0])),
    (bytes([0x8F, 1, 2, 0]), bytes([0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0])),
    (bytes([0x8F, 2, 3, 0]), bytes([0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0])))]
lead_in = -11634 + 450150
identity_sheet = (bytes([0x02]) + b"0724384" + bytes([0x02]) + b"260927\0" +
                  bytes([0x01, 0, 0, 0x41, 0, lead_in // 4500, lead_in // 75 % 60, lead_in % 75]) +
                  bytes([0x03, 1]) + b"GBAYE9" + bytes([0x03, 1]) + b"900001" +
                  cue_entry(1, 1, 0, 0, -150) + cue_entry(1, 1, 1, 0, 0) + cue_entry(1, 0xAA, 1, 1, 2))
params = write_parameters(0x02, 0x00, 0x00)
block = rw_block(packs)
identity = b"".join([
    command([0x55, 0x10, 0, 0, 0, 0, 0, 0, len(params), 0], OUT, len(params), params),
    command([0x5D, 0, 0, 0, 0, 0, 0, 0, len(identity_sheet), 0], OUT, len(identity_sheet), identity_sheet),
    command([0x2A, 0, 0xFF, 0xFF, 0xD2, 0x8E, 0, 0, 2, 0], OUT, 2 * 96, block + block),
    command([0x43, 0x02, 0x05, 0, 0, 0, 0, 0x10, 0, 0], IN, 4096),
    command([0x42, 0x00, 0x40, 0x02, 0, 0, 0, 0, 24, 0], IN, 24),
])
write("recorder_commands_fuzzer", "session-at-once-identity-cdr", bytes([2, 0x40]) + identity)
params = bytearray(write_parameters(0x01, 0x04, 0x00))  # track at once, audio, with MCN and ISRC
params[8 + 16:8 + 30] = b"\x800724384260927"
params[8 + 32:8 + 45] = b"\x80GBAYE9900001"
params = bytes(params)
tao = b"".join([
    command([0x55, 0x10, 0, 0, 0, 0, 0, 0, len(params), 0], OUT, len(params), params),
    command([0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0]),
    command([0x2A, 0, 0, 0, 0, 0, 0, 0, 3, 0], OUT, 3 * 2352, bytes(3 * 2352)),
    command([0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
    command([0x5B, 0, 0x01, 0, 0, 0, 0, 0, 0, 0]),
    command([0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0]),
    command([0x42, 0x02, 0x40, 0x01, 0, 0, 0, 0, 16, 0], IN, 16),
])
write("recorder_commands_fuzzer", "track-at-once-cdrw", bytes([3 + 10 * 2, 0]) + tao)
erase = b"".join([
    command([0x1E, 0, 0, 0, 1, 0]),
    command([0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], fault=[3, 0xA1]),
    command([0xA1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
    command([0x03, 0, 0, 0, 18, 0], IN, 18, clock=10),
    command([0x04, 0x11, 0, 0, 0, 0], OUT, 12, bytes([0, 0x82, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0])),
    command([0x1B, 0, 0, 0, 0x02, 0]),
    command([0x1B, 0, 0, 0, 0x03, 0]),
])
write("recorder_commands_fuzzer", "erase-and-eject-cdrw", bytes([3 + 10 * 4, 0]) + erase)
format_dvd = b"".join([
    command([0x23, 0, 0, 0, 0, 0, 0, 0x01, 0, 0], IN, 256),
    command([0x04, 0x11, 0, 0, 0, 0], OUT, 12, bytes([0, 0x82, 0, 8, 0, 0, 0, 0, 0x10 << 2, 0, 0, 0])),
    command([0x00, 0, 0, 0, 0, 0], clock=40),
    command([0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0], IN, 34),
])
write("recorder_commands_fuzzer", "format-dvd-rw", bytes([6, 0x01]) + format_dvd)


# ---- failure texts ----
def failure(status, host, target, key, asc, ascq, opcode, hoststat, driverstat, errno_sel, ro, device,
            flags, cdb, data, carried, syserr, scsi, sense_len, s_host, s_driver, info, sense):
    out = bytes([status, host, target, key, asc, ascq, opcode])
    out += struct.pack("<HHBB", hoststat, driverstat, errno_sel, ro) + bytes([len(device)]) + device
    out += bytes([flags, len(cdb)]) + bytes(cdb).ljust(16, b"\0") + struct.pack("<H", len(data)) + data
    out += bytes([0 if carried else 1, syserr, scsi, sense_len]) + struct.pack("<HHI", s_host, s_driver, info)
    return out + bytes(sense).ljust(32, b"\0")


def fixed_sense(key, asc, ascq):
    return [0x70, 0, key, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, ascq]


write_cdb = [0x2A, 0, 0, 0, 0x10, 0, 0, 0, 1, 0]
write("failure_texts_fuzzer", "write-medium-error",
      failure(4, 0, 2, 3, 0x0C, 0, 0x2A, 0, 8, 0, 0, b"/dev/sr0", 0x10, write_cdb, bytes(range(200)) * 2,
              True, 0, 2, 18, 0, 8, 1, fixed_sense(3, 0x0C, 0x00)))
write("failure_texts_fuzzer", "not-ready-no-medium",
      failure(4, 0, 2, 2, 0x3A, 1, 0x00, 0, 0, 0, 0, b"/dev/sr1", 0, [0, 0, 0, 0, 0, 0], b"",
              True, 0, 2, 32, 0, 8, 1, fixed_sense(2, 0x3A, 0x01)))
write("failure_texts_fuzzer", "timed-out",
      failure(4, 0x11, 0, 0, 0, 0, 0x5B, 3, 6, 0, 0, b"/dev/sr0", 0, [0x5B, 0, 2, 0, 0, 0, 0, 0, 0, 0], b"",
              True, 0, 0, 0, 3, 6, 1, []))
write("failure_texts_fuzzer", "permission-denied-read-only",
      failure(4, 0, 0, 0, 0, 0, 0x35, 0, 0, 1, 1, b"/dev/sr0", 0, [0x35] + [0] * 9, b"",
              False, 1, 0, 0, 0, 0, 0, []))
write("failure_texts_fuzzer", "device-gone",
      failure(4, 0, 0, 0, 0, 0, 0xBE, 0, 0, 3, 0, b"/dev/sr0", 0x08, [0xBE] + [0] * 11, bytes(64),
              False, 3, 0, 0, 0, 0, 0, []))
write("failure_texts_fuzzer", "descriptor-sense-busy",
      failure(4, 0, 8, 0x0B, 0x47, 0, 0xA1, 7, 0x24, 5, 0, b"", 0, [0xA1, 0x11] + [0] * 10, b"",
              True, 0, 8, 20, 7, 0x24, 1, [0x72, 0x0B, 0x47, 0, 0, 0, 0, 0]))
