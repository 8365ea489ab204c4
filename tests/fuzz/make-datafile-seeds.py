#!/usr/bin/env python3
# Writes the fuzz seeds of the data-file reader, built from the byte layout: one small valid file of each layout,
# and files at the reader's limits (strings one below and at the cut, counts past the limit).
# Each seed starts with the target's 6-byte prefix: screen width and height (signed 16-bit) and the length of
# the module folder (unsigned 16-bit, taken modulo 1024).
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "datafile")


def z(text):
    return text.encode("latin-1") + b"\0"


def prefix(width=1024, height=768, folder=19):
    return struct.pack("<hhH", width, height, folder)


def header(magic, groups):
    return magic + b"\0" + struct.pack("<hhhhIhHII", 300, 120, 180, 260, 0x352E, 1000, 0, 5000, groups)


def grouped(magic, notes):
    out = header(magic, 2)
    groups = [("Hoi Polloi", 0x1, [("Marrowen", "met at the fair"), ("Some Player", "")]),
              ("Guild", 0x2, [("Quill", "")])]
    for name, flags, buddies in groups:
        out += z(name) + struct.pack("<II", flags, len(buddies))
        for buddy, note in buddies:
            out += z(buddy) + (z(note) if notes else b"")
    return out + z("C:\\Logs")


def oldest():
    out = struct.pack("<hhhhHhIhH", 40, 60, 150, 230, 0x0123, 0, 7000, 3, 0)
    return out + z("Marrowen") + z("") + z("Some Player") + z("C:\\Logs") + b"\x01"


def long_strings(length):
    name = "n" * length
    out = header(b"TLDATAFILE2", 2)
    out += z(name) + struct.pack("<II", 1, 1) + z(name) + z("o" * length)
    out += z("After") + struct.pack("<II", 0, 1) + z("Quill") + z("")
    return out + z("C:\\Logs")


def log_directory(length):
    return header(b"TLDATAFILE2", 0) + z("C:\\" + "d" * (length - 3))


def many_buddies():
    # Each zero byte is one more empty buddy, up to the count limit.
    return header(b"TLDATAFILE1", 1) + z("Friends") + struct.pack("<II", 0, 0xFFFFFFFF) + bytes(1000)


seeds = [
    ("current.oye", prefix() + grouped(b"TLDATAFILE2", True)),
    ("noteless.oye", prefix() + grouped(b"TLDATAFILE1", False)),
    ("oldest.oye", prefix() + oldest()),
    ("strings-4095.oye", prefix() + long_strings(4095)),
    ("strings-4096.oye", prefix() + long_strings(4096)),
    ("logdir-259.oye", prefix(folder=259) + log_directory(259)),
    ("logdir-260.oye", prefix(folder=260) + log_directory(260)),
    ("logdir-1023.oye", prefix(folder=1023) + log_directory(1023)),
    ("logdir-1024.oye", prefix(folder=1023) + log_directory(1024)),
    ("no-logdir-long-folder.oye", prefix(folder=300) + header(b"TLDATAFILE2", 0)),
    ("tiny-screen.oye", prefix(0, -1, 0) + grouped(b"TLDATAFILE2", True)),
    ("many-buddies.oye", prefix() + many_buddies()),
]

os.makedirs(here, exist_ok=True)
for name, data in seeds:
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
