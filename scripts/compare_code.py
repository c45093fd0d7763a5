#!/usr/bin/env python3
"""Compares the compiled code of two builds byte for byte: a class library's compiled-code section
(the build's image/vorn_image_code.bin) or an installed suite image (suite.img), one of each build.

    scripts/compare_code.py [--libraries OLD_LIBRARY_CODE NEW_LIBRARY_CODE] OLD NEW

Stored code cannot be compared as raw files: each chunk of methods is compressed, the section's
header carries the stamp of the code generator's sources (which any change of them changes), and
the words that placing the code fills in hold, as made, addresses of the program that made it
(the runtime's functions and words, the call-entry words, the call sites' caches on its heap).
So the sections are read as the kernel reads them (kernel/stored_code.h) and compared method by
method: every record field but where its chunk lies and its checksum, every relocation and entry,
and every byte of the machine code except the words of relocations whose values are this
program's addresses (runtime symbols, call entries, call sites), which the comparison names. Words
that hold addresses of the image or of a static area are compared as they are. A suite image's
own part (the image before its relocations, and the relocations) is compared byte for byte but
for two words of its header: the checksum, which covers the stamp, and the compiled code's size,
which the compression of the words left out decides. A suite's code also holds addresses of
the class library's static area as fixed words, which move with the layout of the program that
installed it: given the two builds' library code (--libraries), a word that differs only as the
two library static areas differ is compared by its offset in the area.

Prints one line per file pair and exits 0 when the code is the same, 1 (naming the first methods
that differ) when it is not, 2 when a file cannot be read. Decompresses with the zstd program.
"""
import struct
import subprocess
import sys

CODE_MAGIC = b"VCOD"
SUITE_MAGIC_PREFIX = b"VORN"
HEADER = struct.Struct("<4sIIIIII5I")   # StoredCodeHeader, 48 bytes
METHOD = struct.Struct("<13I")           # StoredMethod, 52 bytes
RELOCATION = struct.Struct("<IBBHI")     # StoredRelocation, 12 bytes
ENTRY = struct.Struct("<II")             # StoredEntry, 8 bytes
# Relocation kinds whose words hold, as made, addresses of the program that made the code.
PROGRAM_ADDRESS_KINDS = {2: "runtime", 3: "call entry", 4: "library call", 5: "call site"}


class Unreadable(Exception):
    pass


def section_of(data):
    """The compiled-code section of a library code file or a suite image, and the suite image's
    own part with its checksum zeroed (None for a library's)."""
    if data[-HEADER.size:-HEADER.size + 4] == CODE_MAGIC and not data.startswith(SUITE_MAGIC_PREFIX):
        return data, None
    if len(data) < 0x60:
        raise Unreadable("too short for a suite image")
    image_size, relocation_count = struct.unpack_from("<II", data, 0x18)
    code_size, = struct.unpack_from("<I", data, 0x5c)
    own = image_size + 4 * relocation_count
    if own + code_size != len(data):
        raise Unreadable("its sizes do not add up to the file's")
    head = bytearray(data[:own])
    head[0x0c:0x10] = b"\0\0\0\0"  # the checksum, which covers the stamp
    head[0x5c:0x60] = b"\0\0\0\0"  # the compiled code's size: its chunks compress the words left out
    return data[own:], bytes(head)


def methods_of(section):
    """Each method's record (less its chunk's place and its checksum) and its blob as compared."""
    if len(section) < HEADER.size:
        raise Unreadable("no compiled-code section")
    magic, _stamp, image_base, statics_base, count, sites, blob_bytes, *_ = HEADER.unpack_from(
        section, len(section) - HEADER.size)
    if magic != CODE_MAGIC:
        raise Unreadable("no compiled-code header")
    table = len(section) - HEADER.size - count * METHOD.size
    if table < blob_bytes:
        raise Unreadable("the method table overlaps the chunks")
    chunks = {}
    masked_words = {}
    out = [("header", (image_base, count, sites))]
    for k in range(count):
        (method, chunk_offset, chunk_bytes, chunk_size, blob_offset, code_bytes, call_entry, relocation_count,
         entry_count, first_site, site_count, flags, _checksum) = METHOD.unpack_from(section, table + k * METHOD.size)
        record = (method, chunk_size, blob_offset, code_bytes, call_entry, relocation_count, entry_count,
                  first_site, site_count, flags)
        if code_bytes == 0:
            out.append((method, (record, b"")))
            continue
        if chunk_offset not in chunks:
            compressed = section[chunk_offset:chunk_offset + chunk_bytes]
            chunk = subprocess.run(["zstd", "-d", "-c", "-q"], input=compressed, capture_output=True, check=False)
            if chunk.returncode != 0 or len(chunk.stdout) != chunk_size:
                raise Unreadable("chunk at %d does not decompress to %d bytes" % (chunk_offset, chunk_size))
            chunks[chunk_offset] = chunk.stdout
        chunk = chunks[chunk_offset]
        padded = (code_bytes + 3) // 4 * 4
        end = blob_offset + padded + relocation_count * RELOCATION.size + entry_count * ENTRY.size
        if end > len(chunk):
            raise Unreadable("method %#x's blob lies outside its chunk" % method)
        blob = bytearray(chunk[blob_offset:end])
        for r in range(relocation_count):
            offset, kind, width, _zero, _target = RELOCATION.unpack_from(blob, padded + r * RELOCATION.size)
            if offset + width > code_bytes or width not in (4, 8):
                raise Unreadable("method %#x has a relocation outside its code" % method)
            if kind in PROGRAM_ADDRESS_KINDS:
                blob[offset:offset + width] = b"\0" * width
                masked_words[kind] = masked_words.get(kind, 0) + 1
            elif kind in (0, 1):
                # An address of the image or of the static area: its offset from where that stood.
                value = int.from_bytes(blob[offset:offset + width], "little")
                base = image_base if kind == 0 else statics_base
                blob[offset:offset + width] = ((value - base) % (1 << (8 * width))).to_bytes(width, "little")
        out.append((method, (record, bytes(blob))))
    return out, masked_words


def library_statics(path):
    with open(path, "rb") as f:
        data = f.read()
    return HEADER.unpack_from(data, len(data) - HEADER.size)[3]


def same_but_library_statics(old, new, bases):
    """Whether two blobs are the same once every 4-byte word that holds an address of the
    library's static area (by each program's base) is taken as its offset there; and how many such
    words there were."""
    if len(old) != len(new) or bases is None:
        return old == new, 0
    old_base, new_base = bases
    old, new = bytearray(old), bytearray(new)
    words = 0
    i = 0
    while i < len(old):
        if old[i] == new[i]:
            i += 1
            continue
        for k in range(max(0, i - 3), i + 1):
            o = int.from_bytes(old[k:k + 4], "little")
            n = int.from_bytes(new[k:k + 4], "little")
            if k + 4 <= len(old) and o - old_base == n - new_base and 0 <= o - old_base < (1 << 24):
                old[k:k + 4] = new[k:k + 4] = (o - old_base).to_bytes(4, "little")
                words += 1
                break
        else:
            return False, words
        i += 1
    return old == new, words


def compare(old_path, new_path, bases=None):
    try:
        with open(old_path, "rb") as f:
            old_section, old_own = section_of(f.read())
        with open(new_path, "rb") as f:
            new_section, new_own = section_of(f.read())
        old_methods, masked = methods_of(old_section)
        new_methods, _ = methods_of(new_section)
    except (OSError, Unreadable) as e:
        print("%s / %s: cannot be read: %s" % (old_path, new_path, e))
        return 2
    problems = []
    if old_own != new_own:
        problems.append("the suite images differ outside their compiled code")
    if len(old_methods) != len(new_methods):
        problems.append("%d methods against %d" % (len(old_methods) - 1, len(new_methods) - 1))
    differing = []
    statics_words = 0
    for o, n in zip(old_methods, new_methods):
        if o[0] != n[0] or (o[0] == "header" and o != n) or (o[0] != "header" and o[1][0] != n[1][0]):
            differing.append(o[0])
            continue
        if o[0] != "header":
            same, words = same_but_library_statics(o[1][1], n[1][1], bases)
            statics_words += words
            if not same:
                differing.append(o[0])
    if differing:
        names = ", ".join(m if isinstance(m, str) else "%#x" % m for m in differing[:8])
        problems.append("%d methods differ (%s%s)" % (len(differing), names, ", ..." if len(differing) > 8 else ""))
    code = sum(len(m[1][1]) for m in old_methods[1:])
    masks = ", ".join("%d %s" % (n, PROGRAM_ADDRESS_KINDS[k]) for k, n in sorted(masked.items()))
    if statics_words:
        masks += "; %d words of the library's static area taken by their offset there" % statics_words
    if problems:
        print("%s / %s: DIFFERENT: %s" % (old_path, new_path, "; ".join(problems)))
        return 1
    print("%s / %s: the same: %d methods, %d bytes of code, relocations and entries (words of this "
          "program's addresses left out: %s)" % (old_path, new_path, len(old_methods) - 1, code, masks or "none"))
    return 0


def main(argv):
    bases = None
    if len(argv) == 6 and argv[1] == "--libraries":
        try:
            bases = (library_statics(argv[2]), library_statics(argv[3]))
        except (OSError, struct.error) as e:
            print("the library code cannot be read: %s" % e)
            return 2
        argv = argv[:1] + argv[4:]
    if len(argv) != 3:
        print(__doc__.strip().split("\n\n")[1])
        return 2
    return compare(argv[1], argv[2], bases)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
