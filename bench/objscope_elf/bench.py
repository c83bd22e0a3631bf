"""Time to read a large ELF file with full debug information through
libobjscope and walk all its symbols, side by side in the same run with
readelf --wide --syms --debug-dump=info on the same file, as a ratio; and
the reader's peak resident memory against the file's size.
Targets: no slower than readelf, peak memory at most 4 times the file."""
import os
import subprocess
import sys
import time
from pathlib import Path

ROUNDS = 3


def largest_debug_elf(build):
    """The largest staged program or library of the build that has DWARF."""
    candidates = []
    for path in (build / "stage" / "hly_base" / "Dravik" / "bin").iterdir():
        if not path.is_file():
            continue
        with open(path, "rb") as f:
            if f.read(4) != b"\x7fELF":
                continue
        sections = subprocess.run(["readelf", "-SW", str(path)], capture_output=True, text=True).stdout
        if ".debug_info" in sections:
            candidates.append((path.stat().st_size, path))
    if not candidates:
        sys.exit("no staged file with debug information")
    return max(candidates)[1]


def timed(args, stdout):
    """Seconds and peak resident KiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{args[0]} failed: {proc.stderr.read().decode()}")
    return seconds, usage.ru_maxrss


def main():
    build = Path(sys.argv[1]).resolve()
    target = largest_debug_elf(build)
    bench = build / "bench" / "objscope_elf_bench"
    size_kib = target.stat().st_size / 1024
    ours, theirs, peak, readelf_peak = [], [], 0, 0
    with open(os.devnull, "wb") as null:
        for _ in range(ROUNDS):
            seconds, rss = timed([str(bench), str(target), "1"], null)
            ours.append(seconds)
            peak = max(peak, rss)
            seconds, rss = timed(["readelf", "--wide", "--syms", "--debug-dump=info", str(target)], null)
            theirs.append(seconds)
            readelf_peak = max(readelf_peak, rss)
    best_ours, best_theirs = min(ours), min(theirs)
    print(f"file: {target.name}, {size_kib / 1024:.1f} MiB")
    print(f"libobjscope load + symbol walk: {best_ours:.3f} s (best of {ROUNDS})")
    print(f"readelf --wide --syms --debug-dump=info: {best_theirs:.3f} s (best of {ROUNDS})")
    print(f"time ratio libobjscope / readelf: {best_ours / best_theirs:.2f} (target <= 1.00)")
    print(f"peak resident memory: {peak / 1024:.1f} MiB = {peak / size_kib:.2f} x the file "
          f"(target <= 4.00; readelf: {readelf_peak / 1024:.1f} MiB)")


if __name__ == "__main__":
    main()
