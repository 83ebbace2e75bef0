"""Prints the parameters held in a saved state or preset of ORLENTA, one "ID value" a line.

It reads an LV2 state or preset file (.ttl), a VST3 preset (.vstpreset), or an Ardour session
file (.ardour), from which it takes the VST3 state Ardour saved for the plug-in. Each holds the
plug-in's state blob: a magic number ("VC2!"), a length and the parameter tree as XML. The
LV2 state is one string property, the framework's base-64 text of the blob ("size.chars", six
bits a character, least significant first); a VST3 state holds the blob in its component
chunk, and Ardour saves that state as standard base 64.

Values are printed to two decimals: every parameter moves in steps of 0.1 or more, and a file
may hold a value a float rounding away from its step (30.000001907 for 30, 3000.000244 for
3000), which the plug-in snaps to the step when it loads it.

    python3 state-parameters.py FILE.ttl|FILE.vstpreset|FILE.ardour
"""
import base64
import re
import struct
import sys

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_lv2(text):
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= ALPHABET.index(c) << (6 * i)
    return value.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)]


def blob_of(path):
    data = open(path, "rb").read()
    if path.endswith(".ttl"):
        return decode_lv2(re.search(rb':StateString>\s+"([^"]+)"', data).group(1).decode())
    if path.endswith(".ardour"):
        return base64.b64decode(re.search(rb"<vst3 [^>]*>.*?<chunk>([^<]+)</chunk>", data, re.S).group(1))
    return data


def parameters(blob):
    start = blob.index(b"VC2!") + 8
    (size,) = struct.unpack_from("<I", blob, start - 4)
    return re.findall(r'<PARAM id="([^"]+)" value="([^"]+)"', blob[start : start + size].decode())


for name, value in sorted(parameters(blob_of(sys.argv[1]))):
    print(name, "%.2f" % float(value))
