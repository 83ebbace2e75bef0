"""Prints the parameters held in an LV2 state or preset file of ORLENTA, one "ID value" a line.

The plug-in's LV2 state is one string property, the framework's base-64 text of the state
blob ("size.chars", six bits a character, least significant first); the blob is a magic
number, a length and the parameter tree as XML. Values are printed to two decimals: every
parameter moves in steps of 0.1 or more, and a file may hold a value a float rounding away
from its step (30.000001907 for 30, 3000.000244 for 3000), which the plug-in snaps to the
step when it loads it.

    python3 state-parameters.py FILE.ttl
"""
import re
import sys

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode(text):
    size, _, chars = text.partition(".")
    value = 0
    for i, c in enumerate(chars):
        value |= ALPHABET.index(c) << (6 * i)
    return value.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)]


text = re.search(r':StateString>\s+"([^"]+)"', open(sys.argv[1]).read()).group(1)
xml = decode(text)[8:].split(b"\0")[0].decode()
for name, value in sorted(re.findall(r'<PARAM id="([^"]+)" value="([^"]+)"', xml)):
    print(name, "%.2f" % float(value))
