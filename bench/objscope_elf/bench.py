"""The reader on ELF files of every kind and size, side by side in the same
run with readelf and llvm-dwarfdump on the same files.

Files: a small shared library (the staged libyv_logger.so), the staged
libdvdebugger.so, a large C++ program built here whose units instantiate
much of the standard library, the same program with its debug sections
compressed, a program of half its units, and a relocatable object of 1,000
inline functions.

For each file: the CPU time (user + system, best of ROUNDS) of the reader's
load plus a walk of every section, symbol, local, line row, frame and type,
through the library directly (objscope_elf_bench) and through objlister
(--d1, written to /dev/null), as ratios to `readelf --wide -a
--debug-dump=info,line` and `llvm-dwarfdump --debug-info --debug-line` of
the same file; and the peak resident memory (largest of the rounds) as a
multiple of the file's size.

Targets on every file: CPU time at most 0.5 of readelf's, or under 50 ms;
peak resident memory at most 1.5 times the file plus 16 MiB.  Then how time
and memory grow from the smallest to the largest file, and from the half
to the whole program (one kind of file at two sizes), beside the growth of
the file and of the other tools."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from fixtures import compressed, inline_object, large_program

ROUNDS = 3
MIB = 1024 * 1024
TIME_SHARE = 0.5          # of readelf's CPU time
SMALL_CPU = 0.050         # seconds: below this a file counts as fast enough
MEMORY_FACTOR = 1.5       # times the file ...
MEMORY_ALLOWANCE = 16     # ... plus this many MiB

def run_once(launcher, args):
    """CPU seconds and peak resident KiB of one run, as the launcher reports
    them (it starts the program from a small process of its own: Linux
    counts the starting process's memory into the peak)."""
    done = subprocess.run([str(launcher)] + args, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed: {done.stderr}")
    cpu, rss = done.stdout.split()
    return float(cpu), int(rss)


def measure(launcher, commands):
    """Per command: the best CPU seconds and the largest peak of ROUNDS runs,
    the commands taking turns in each round so that a change in the
    machine's load falls on all of them alike."""
    figures = {name: (None, 0) for name in commands}
    for _ in range(ROUNDS):
        for name, args in commands.items():
            cpu, rss = run_once(launcher, args)
            best, peak = figures[name]
            figures[name] = (cpu if best is None else min(best, cpu), max(peak, rss))
    return figures


def load():
    return Path("/proc/loadavg").read_text().split()[:3]


def main():
    build = Path(sys.argv[1]).resolve()
    staged = build / "stage" / "hly_base" / "Dravik" / "bin"
    bench = build / "bench" / "objscope_elf_bench"
    launcher = build / "bench" / "objscope_measure"
    objlister = staged / "objlister"
    print(f"load average at start: {' '.join(load())}")
    with tempfile.TemporaryDirectory() as scratch:
        folder = Path(scratch)
        program, half = large_program(folder)
        files = [
            ("small shared library", staged / "libyv_logger.so"),
            ("large shared library", staged / "libdvdebugger.so"),
            ("C++ program, much of the standard library", program),
            ("the same kind of program, half the units", half),
            ("the same, debug sections compressed (zlib)", compressed(folder, program)),
            ("relocatable object of 1,000 inline functions", inline_object(folder, 1000)),
        ]
        tools = [
            ("libobjscope walk", lambda f: [str(bench), str(f), "1"]),
            ("objlister --d1", lambda f: [str(objlister), "--d1", str(f)]),
            ("readelf", lambda f: ["readelf", "--wide", "-a", "--debug-dump=info,line", str(f)]),
            ("llvm-dwarfdump", lambda f: ["llvm-dwarfdump", "--debug-info", "--debug-line", str(f)]),
        ]
        results, met = [], True
        for kind, path in files:
            size = path.stat().st_size
            figures = measure(launcher, {name: command(path) for name, command in tools})
            results.append((path.name, size, figures))
            readelf_cpu, dwarfdump_cpu = figures["readelf"][0], figures["llvm-dwarfdump"][0]
            limit = MEMORY_FACTOR * size / MIB + MEMORY_ALLOWANCE
            print(f"{path.name}: {kind}, {size / MIB:.1f} MiB (memory limit {limit:.1f} MiB)")
            for name, _ in tools:
                cpu, peak = figures[name]
                line = (f"  {name:<17} {cpu:7.3f} s CPU, peak {peak / 1024:7.1f} MiB = "
                        f"{peak * 1024 / size:6.2f} x the file")
                if name in ("libobjscope walk", "objlister --d1"):
                    time_ok = cpu <= TIME_SHARE * readelf_cpu or cpu < SMALL_CPU
                    memory_ok = peak / 1024 <= limit
                    met = met and time_ok and memory_ok
                    line += (f"; {cpu / readelf_cpu:5.2f} x readelf, {cpu / dwarfdump_cpu:5.2f} x llvm-dwarfdump"
                             f" [time {'ok' if time_ok else 'MISSED'}, memory {'ok' if memory_ok else 'MISSED'}]")
                print(line)
        by_size = sorted(results, key=lambda r: r[1])
        by_name = {r[0]: r for r in results}
        pairs = [(by_size[0], by_size[-1]), (by_name[half.name], by_name[program.name])]
        for (small_name, small_size, small), (large_name, large_size, large) in pairs:
            print(f"growth {small_name} -> {large_name}: file x {large_size / small_size:.1f}")
            for name, _ in tools:
                print(f"  {name:<17} CPU time x {large[name][0] / small[name][0]:6.1f}, "
                      f"peak memory x {large[name][1] / small[name][1]:6.1f}")
        print(f"targets met on every file: {'yes' if met else 'no'}")
    print(f"load average at end: {' '.join(load())}")


if __name__ == "__main__":
    main()
