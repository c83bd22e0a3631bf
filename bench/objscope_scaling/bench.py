"""Growth of the reader's time and memory with the size of the file, side by
side in the same run with the GNU tools on the same files, as ratios:

- an object file of N inline C++ functions (each in a section of its own),
  N = 1,000 and 4,000: libobjscope's load and walk against readelf
  --debug-dump=info,rawline,frames;
- an archive of M members with a symbol each, M = 20,000 and 80,000:
  objlister finding the member of the last symbol against ar t.

Linear growth gives a growth ratio near 4 for four times the size, as the
baseline's."""
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "objscope_elf"))
from fixtures import inline_object  # noqa: E402

ROUNDS = 3


def timed(args):
    """Best seconds and peak resident KiB of ROUNDS runs."""
    best, peak = None, 0
    for _ in range(ROUNDS):
        start = time.perf_counter()
        proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.perf_counter() - start
        if status != 0:
            sys.exit(f"{args[0]} failed: {proc.stderr.read().decode()}")
        best = seconds if best is None else min(best, seconds)
        peak = max(peak, usage.ru_maxrss)
    return best, peak


def archive(folder, count):
    """An ar archive of `count` one-symbol members with a GNU symbol table,
    written directly (the members are small object descriptions)."""
    members = []
    for i in range(count):
        body = (f'{{"objscope": 1, "symbols": [{{"name": "sym{i}", "kind": "function"}}]}}\n').encode()
        members.append((f"m{i}.json/", body))
    names = b"".join(f"sym{i}\0".encode() for i in range(count))
    table_size = 4 + 4 * count + len(names)
    offsets, at = [], 8 + 60 + table_size + (table_size & 1)
    for name, body in members:
        offsets.append(at)
        at += 60 + len(body) + (len(body) & 1)

    def header(name, size):
        return f"{name:<16}{0:<12}{0:<6}{0:<6}{644:<8}{size:<10}`\n".encode()

    path = folder / f"members{count}.a"
    with open(path, "wb") as out:
        out.write(b"!<arch>\n")
        out.write(header("/", table_size))
        out.write(count.to_bytes(4, "big") + b"".join(o.to_bytes(4, "big") for o in offsets) + names)
        if table_size & 1:
            out.write(b"\n")
        for name, body in members:
            out.write(header(name, len(body)) + body + (b"\n" if len(body) & 1 else b""))
    return path


def growth(label, ours_small, ours_large, theirs_small, theirs_large, baseline):
    print(f"{label}: libobjscope {ours_small[0]:.3f} s -> {ours_large[0]:.3f} s, "
          f"growth {ours_large[0] / ours_small[0]:.2f}; {baseline} {theirs_small[0]:.3f} s -> "
          f"{theirs_large[0]:.3f} s, growth {theirs_large[0] / theirs_small[0]:.2f}; "
          f"time ratio libobjscope / {baseline} at the larger size: {ours_large[0] / theirs_large[0]:.2f}; "
          f"peak memory growth {ours_large[1] / ours_small[1]:.2f}")


def main():
    build = Path(sys.argv[1]).resolve()
    bench = build / "bench" / "objscope_elf_bench"
    objlister = build / "stage" / "hly_base" / "Dravik" / "bin" / "objlister"
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(scratch)
        small, large = inline_object(folder, 1000), inline_object(folder, 4000)
        readelf = ["readelf", "--debug-dump=info,rawline,frames"]
        growth("object file of 1,000 -> 4,000 inline functions",
               timed([str(bench), str(small), "1"]), timed([str(bench), str(large), "1"]),
               timed(readelf + [str(small)]), timed(readelf + [str(large)]), "readelf")
        small, large = archive(folder, 20000), archive(folder, 80000)
        growth("archive of 20,000 -> 80,000 members",
               timed([str(objlister), "--dn", "--sym", "sym19999", str(small)]),
               timed([str(objlister), "--dn", "--sym", "sym79999", str(large)]),
               timed(["ar", "t", str(small)]), timed(["ar", "t", str(large)]), "ar t")


if __name__ == "__main__":
    main()
