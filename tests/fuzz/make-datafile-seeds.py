#!/usr/bin/env python3
# Writes the fuzz seeds of the data-file reader: one small valid file of each layout, built from the byte layout.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "datafile")


def z(text):
    return text.encode("latin-1") + b"\0"


def grouped(magic, notes):
    out = magic + b"\0" + struct.pack("<hhhhIhHII", 300, 120, 180, 260, 0x352E, 1000, 0, 5000, 2)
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


os.makedirs(here, exist_ok=True)
for name, data in (("current.oye", grouped(b"TLDATAFILE2", True)),
                   ("noteless.oye", grouped(b"TLDATAFILE1", False)),
                   ("oldest.oye", oldest())):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
