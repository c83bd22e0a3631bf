"""Writes hand-made seeds for the archive and build-attribute fuzz targets:
the layouts that the system's tools do not write.  usage: make_seeds.py DIR"""
import struct
import sys
from pathlib import Path

MEMBER_A = b'{"objscope": 1, "sections": [{"name": ".a"}]}\n'
MEMBER_B = b'{"objscope": 1, "sections": [{"name": ".b"}], "symbols": [{"name": "b_sym"}]}\n'


def header(name, size):
    return (name.ljust(16) + "0".ljust(12) + "0".ljust(6) + "0".ljust(6) + "644".ljust(8) +
            str(size).ljust(10) + "`\n").encode()


def entry(name, data):
    return header(name, len(data)) + data + (b"\n" if len(data) % 2 else b"")


def archive(entries):
    return b"!<arch>\n" + b"".join(entry(name, data) for name, data in entries)


def with_symbols(symbols, members, wide, long_names=b""):
    """An archive whose symbol table ("/" or "/SYM64/") leads, then the
    long-name table when given, then the members; symbols name members by
    their index."""
    width = 8 if wide else 4
    pack = ">Q" if wide else ">I"
    names = b"".join(name + b"\0" for name, _ in symbols)
    table_size = width + width * len(symbols) + len(names)
    pos = 8 + 60 + table_size + table_size % 2
    if long_names:
        pos += 60 + len(long_names) + len(long_names) % 2
    offsets = []
    for _, data in members:
        offsets.append(pos)
        pos += 60 + len(data) + len(data) % 2
    table = struct.pack(pack, len(symbols)) + b"".join(struct.pack(pack, offsets[m]) for _, m in symbols) + names
    entries = [("/SYM64/" if wide else "/", table)]
    if long_names:
        entries.append(("//", long_names))
    return archive(entries + members)


def uleb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def subsection(tag, body, indices=None, order="<"):
    lead = b"" if indices is None else b"".join(uleb(i) for i in indices) + b"\0"
    return uleb(tag) + struct.pack(order + "I", 1 + 4 + len(lead) + len(body)) + lead + body


def vendor(name, subsections, order="<"):
    body = name + b"\0" + b"".join(subsections)
    return struct.pack(order + "I", 4 + len(body)) + body


def attributes(order):
    numbers = uleb(6) + uleb(10) + uleb(8) + uleb(1) + uleb(300) + uleb(2 ** 40)
    texts = uleb(5) + b"Cortex-M3\0" + uleb(4) + b"7-M\0" + uleb(67) + b"2.09\0"
    pair = uleb(32) + uleb(7) + b"compat\0"
    aeabi = vendor(b"aeabi", [subsection(1, numbers + texts + pair, order=order),
                              subsection(2, numbers, [1, 3], order),
                              subsection(3, texts, [200], order)], order)
    other = vendor(b"gnu", [subsection(1, uleb(4) + uleb(9) + uleb(5) + b"odd\0", order=order)], order)
    return b"A" + aeabi + other


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    seeds = {
        "bsd-names.a": archive([("#1/16", b"member_a.json\0\0\0" + MEMBER_A),
                                ("#1/20", b"member-b-longer.json" + MEMBER_B)]),
        "sym64.a": with_symbols([(b"a_sym", 0), (b"b_sym", 1)],
                                [("member_a.json/", MEMBER_A), ("member_b.json/", MEMBER_B)], True),
        "gnu-table.a": with_symbols([(b"b_sym", 1)],
                                    [("/0", MEMBER_A), ("/27", MEMBER_B)], False,
                                    b"a-member-with-a-long-name/\nanother-member-with-long-name/\n"),
        "little.attributes": attributes("<"),
        "big.attributes": attributes(">"),
    }
    for name, data in seeds.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
