#!/usr/bin/env python3
"""Generates port/jpl_charconv_tables.cpp, the constant tables of the code-page converters.

Run from the repository root:  python3 port/tools/gen_codepages.py > port/jpl_charconv_tables.cpp

The values come from the host's glibc iconv converters (called through ctypes), adjusted where our
converters are fixed to behave differently:

* Single-byte table pages (ISO-8859-2, -3, -4, -6, -7, -10, -13, -14, -16): bytes 0xA1-0xFF as glibc
  decodes them, U+FFFD where glibc has no mapping. ISO-8859-7 is the 1987 edition: 0xA4, 0xA5 and
  0xAA (the euro, drachma and ypogegrammeni of the 2003 edition) are undefined. The pages -5, -8, -9,
  -11 and -15 are computed by rules in jpl_charconv.cpp and need no table.
* GB2312: glibc's EUC-CN, lead bytes 0xA1-0xA9 and 0xB0-0xF7, trail bytes 0xA1-0xFE (7,445
  characters, 169 unassigned positions). Its encoding index is the exact inverse of that table.
* Big5 decoding: glibc's BIG5 for lead bytes 0xA1-0xF9 (trail bytes 0x40-0x7E and 0xA1-0xFE),
  which holds the ETEN characters and box drawings at 0xF9D6-0xF9FE. glibc's BIG5 gives
  private-use values in the user-defined area of rows 0xC6-0xC8; there the ETEN symbols, kana and
  Cyrillic (0xC6A1-0xC6FE, 0xC740-0xC7FE, 0xC840-0xC87E) are taken from glibc's BIG5-HKSCS, which
  places them as ETEN did; every other private-use value is unassigned. Fixed cells: 0xA15A is
  U+FF3F, 0xA1FE U+2571, 0xA240 U+2572, and 0xA1C3 and 0xA1C5 are unassigned (both duplicate
  other characters in the original Big5 mapping).
* Big5 encoding index (Big5-HKSCS): every BMP character that glibc's BIG5-HKSCS (HKSCS-2008) encodes
  as two bytes, as glibc encodes it; and, for each Hong Kong supplementary character that glibc maps
  outside the BMP or to a pair of code points, the private-use code point of its byte pair in the
  Big5 user-defined-area layout (0xFA40-0xFEFE from U+E000, 0x8E40-0xA0FE from U+E311, 0x8140-0x8DFE
  from U+EEB8, 0xC6A1-0xC6FE from U+F6B1, 0xC740-0xC8FE from U+F6EF), as the HKSCS fonts of the
  device's generation expect.

Encoding indexes: blocks of 32 code points sorted by base. A new block starts at the first encodable
code point not covered by the previous block (base, base + 31); bit k of its bitmap is set when
base + k is encodable; its start index is the number of code points in all earlier blocks.
"""

import ctypes
import ctypes.util
import sys

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                       ctypes.POINTER(ctypes.c_size_t)]
ICONV_ERROR = ctypes.c_size_t(-1).value


class Converter:
    def __init__(self, to_code, from_code):
        self.cd = libc.iconv_open(to_code.encode(), from_code.encode())
        if self.cd in (None, ICONV_ERROR):
            sys.exit(f"iconv cannot convert {from_code} to {to_code}")

    def __call__(self, data):
        """Converts data completely, or returns None."""
        libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(64)
        inptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        inleft = ctypes.c_size_t(len(data))
        outptr = ctypes.c_char_p(ctypes.addressof(outbuf))
        outleft = ctypes.c_size_t(64)
        r = libc.iconv(self.cd, ctypes.byref(inptr), ctypes.byref(inleft), ctypes.byref(outptr),
                       ctypes.byref(outleft))
        if r == ICONV_ERROR or inleft.value != 0:
            return None
        if libc.iconv(self.cd, None, None, ctypes.byref(outptr), ctypes.byref(outleft)) == ICONV_ERROR:
            return None
        return outbuf.raw[:64 - outleft.value]


def decoder(charset):
    conv = Converter("UTF-32LE", charset)

    def decode(data):
        out = conv(data)
        if not out:
            return None
        return [int.from_bytes(out[i:i + 4], "little") for i in range(0, len(out), 4)]
    return decode


def single(cps):
    """The one BMP code point of a decoding, or None."""
    if cps is None or len(cps) != 1 or cps[0] > 0xFFFF:
        return None
    return cps[0]


UNDEFINED = 0xFFFD
TRAILS_BIG5 = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))

# ---- Single-byte table pages: (code-page id, glibc name, cells fixed to undefined) ----
SBCS_TABLE_PAGES = [
    (28592, "ISO-8859-2", ()),
    (28593, "ISO-8859-3", ()),
    (28594, "ISO-8859-4", ()),
    (28596, "ISO-8859-6", ()),
    (28597, "ISO-8859-7", (0xA4, 0xA5, 0xAA)),
    (865, "ISO-8859-10", ()),
    (1257, "ISO-8859-13", ()),
    (38598, "ISO-8859-14", ()),
    (28606, "ISO-8859-16", ()),
]


def sbcs_table(name, undefined):
    decode = decoder(name)
    row = []
    for b in range(0xA1, 0x100):
        cp = single(decode(bytes([b])))
        row.append(UNDEFINED if cp is None or b in undefined else cp)
    row.append(UNDEFINED)  # spare entry: the table has 96 cells for the 95 bytes 0xA1-0xFF
    return row


# ---- GB2312 ----
GB_LEADS = list(range(0xA1, 0xAA)) + list(range(0xB0, 0xF8))


def gb2312_table():
    decode = decoder("EUC-CN")
    rows = []
    for lead in GB_LEADS:
        row = []
        for trail in range(0xA1, 0xFF):
            cp = single(decode(bytes([lead, trail])))
            row.append(UNDEFINED if cp is None else cp)
        rows.append(row)
    return rows


def gb2312_index(rows):
    mapping = {}
    for r, lead in enumerate(GB_LEADS):
        for c, cp in enumerate(rows[r]):
            if cp != UNDEFINED:
                assert cp not in mapping, f"GB2312 maps U+{cp:04X} twice"
                mapping[cp] = (lead << 8) | (0xA1 + c)
    return mapping


# ---- Big5 ----
BIG5_FIXED = {0xA15A: 0xFF3F, 0xA1C3: UNDEFINED, 0xA1C5: UNDEFINED, 0xA1FE: 0x2571, 0xA240: 0x2572}


def is_private_use(cp):
    return 0xE000 <= cp <= 0xF8FF


def is_eten_row_cell(lead, trail):
    return ((lead == 0xC6 and trail >= 0xA1) or lead == 0xC7 or
            (lead == 0xC8 and trail <= 0x7E))


def big5_table():
    decode = decoder("BIG5")
    decode_hkscs = decoder("BIG5-HKSCS")
    rows = []
    for lead in range(0xA1, 0xFA):
        row = []
        for trail in TRAILS_BIG5:
            pair = (lead << 8) | trail
            cp = single(decode(bytes([lead, trail])))
            if cp is not None and is_private_use(cp):
                cp = single(decode_hkscs(bytes([lead, trail]))) if is_eten_row_cell(lead, trail) else None
            if pair in BIG5_FIXED:
                cp = BIG5_FIXED[pair]
            row.append(UNDEFINED if cp is None else cp)
        rows.append(row)
    return rows


def big5_user_defined_code_point(lead, trail):
    col = trail - 0x40 if trail < 0x7F else trail - 0xA1 + 63
    if 0xFA <= lead <= 0xFE:
        return 0xE000 + (lead - 0xFA) * 157 + col
    if 0x8E <= lead <= 0xA0:
        return 0xE311 + (lead - 0x8E) * 157 + col
    if 0x81 <= lead <= 0x8D:
        return 0xEEB8 + (lead - 0x81) * 157 + col
    if lead == 0xC6 and trail >= 0xA1:
        return 0xF6B1 + (trail - 0xA1)
    if lead in (0xC7, 0xC8):
        return 0xF6EF + (lead - 0xC7) * 157 + col
    return None


def big5hkscs_index():
    encode = Converter("BIG5-HKSCS", "UTF-32LE")
    mapping = {}
    for cp in range(0x80, 0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        out = encode(cp.to_bytes(4, "little"))
        if out is not None and len(out) == 2:
            mapping[cp] = (out[0] << 8) | out[1]
    decode = decoder("BIG5-HKSCS")
    for lead in range(0x81, 0xFF):
        for trail in TRAILS_BIG5:
            cps = decode(bytes([lead, trail]))
            if cps is None or single(cps) is not None:
                continue
            pua = big5_user_defined_code_point(lead, trail)
            if pua is not None and pua not in mapping:
                mapping[pua] = (lead << 8) | trail
    return mapping


def build_index(mapping):
    """Returns (blocks, codes): blocks as (base, start, bitmap), codes in code-point order."""
    blocks = []
    codes = []
    for cp in sorted(mapping):
        if not blocks or cp >= blocks[-1][0] + 32:
            blocks.append([cp, len(codes), 0])
        blocks[-1][2] |= 1 << (cp - blocks[-1][0])
        codes.append(mapping[cp])
    return [tuple(b) for b in blocks], codes


# ---- Output ----
def emit_values(out, values, per_line, fmt, indent="    "):
    for i in range(0, len(values), per_line):
        out.append(indent + ", ".join(fmt.format(v) for v in values[i:i + per_line]) + ",")


def main():
    out = []
    out.append("// Generated by port/tools/gen_codepages.py from the host's glibc iconv converters; do not edit.")
    out.append("// The script's description says which mappings were used and which cells were adjusted.")
    out.append('#include "port/jpl_charconv_tables.h"')
    out.append("")
    out.append("// Single-byte pages kept as tables: the UTF-16 value of bytes 0xA1-0xFF (0xFFFD undefined),")
    out.append("// one spare cell.")
    out.append("const SingleBytePageTable jpl_charconv_singleByteTables[kSingleByteTablePageCount] = {")
    for page_id, name, undefined in SBCS_TABLE_PAGES:
        out.append(f"  {{{page_id}, {{  // {name}")
        emit_values(out, sbcs_table(name, undefined), 12, "0x{:04X}")
        out.append("  }},")
    out.append("};")
    out.append("")

    gb_rows = gb2312_table()
    out.append("// GB2312 in EUC-CN form: rows for lead bytes 0xA1-0xA9 and 0xB0-0xF7, columns trail - 0xA1.")
    out.append("const uint16_t jpl_charconv_gb2312Table[kGb2312Rows][kGb2312Columns] = {")
    for lead, row in zip(GB_LEADS, gb_rows):
        out.append(f"  {{  // 0x{lead:02X}")
        emit_values(out, row, 12, "0x{:04X}")
        out.append("  },")
    out.append("};")
    out.append("")

    big5_rows = big5_table()
    out.append("// Big5 with the ETEN extensions: rows for lead bytes 0xA1-0xF9, columns trail 0x40-0x7E then")
    out.append("// 0xA1-0xFE.")
    out.append("const uint16_t jpl_charconv_big5Table[kBig5Rows][kBig5Columns] = {")
    for lead, row in zip(range(0xA1, 0xFA), big5_rows):
        out.append(f"  {{  // 0x{lead:02X}")
        emit_values(out, row, 12, "0x{:04X}")
        out.append("  },")
    out.append("};")
    out.append("")

    for label, mapping, sym in (("GB2312", gb2312_index(gb_rows), "gb2312"),
                                ("Big5-HKSCS", big5hkscs_index(), "big5")):
        blocks, codes = build_index(mapping)
        out.append(f"// {label} encoding index: {len(blocks)} blocks, {len(codes)} code points.")
        out.append(f"static_assert(kDbcsIndexBlocks_{sym} == {len(blocks)} && kDbcsIndexCodes_{sym} == {len(codes)});")
        out.append(f"const DbcsIndexBlock jpl_charconv_{sym}IndexBlocks[kDbcsIndexBlocks_{sym}] = {{")
        for i in range(0, len(blocks), 3):
            out.append("    " + " ".join("{{0x{:04X}, {}, 0x{:08X}u}},".format(*b) for b in blocks[i:i + 3]))
        out.append("};")
        out.append(f"const uint16_t jpl_charconv_{sym}IndexCodes[kDbcsIndexCodes_{sym}] = {{")
        emit_values(out, codes, 12, "0x{:04X}")
        out.append("};")
        out.append("")
        print(f"{label}: {len(blocks)} blocks, {len(codes)} code points", file=sys.stderr)

    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
