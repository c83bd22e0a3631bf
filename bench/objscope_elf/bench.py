"""The reader on ELF files of every kind and size, side by side in the same
run with readelf and llvm-dwarfdump on the same files.

Files: a small shared library (the staged libyv_logger.so), the staged
libdvdebugger.so, a large C++ program built here whose units instantiate
much of the standard library, the same program with its debug sections
compressed, and a relocatable object of 1,000 inline functions.

For each file: the CPU time (user + system, best of ROUNDS) of the reader's
load plus a walk of every section, symbol, local, line row, frame and type,
through the library directly (objscope_elf_bench) and through objlister
(--d1, written to /dev/null), as ratios to `readelf --wide -a
--debug-dump=info,line` and `llvm-dwarfdump --debug-info --debug-line` of
the same file; and the peak resident memory (largest of the rounds) as a
multiple of the file's size.

Targets on every file: CPU time at most 0.5 of readelf's, or under 50 ms;
peak resident memory at most 1.5 times the file plus 16 MiB.  Then how time
and memory grow from the smallest to the largest file, and between the two
largest, beside the growth of the file and of readelf's time."""
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROUNDS = 3
MIB = 1024 * 1024
TIME_SHARE = 0.5          # of readelf's CPU time
SMALL_CPU = 0.050         # seconds: below this a file counts as fast enough
MEMORY_FACTOR = 1.5       # times the file ...
MEMORY_ALLOWANCE = 16     # ... plus this many MiB

PROGRAM_UNITS = 6         # units of the large program
RECORD_KINDS = 16         # record types each unit instantiates the library for

UNIT_SOURCE = r"""
#include <bits/stdc++.h>
namespace UNIT {
template <int K> struct Rec { int a; std::string s; std::vector<double> v; std::map<std::string, std::set<int>> m; };
template <int K> int run_one(int n) {
  std::vector<Rec<K>> recs(n);
  std::unordered_map<std::string, std::list<Rec<K>>> by;
  std::map<int, std::deque<Rec<K>>> q;
  for (int i = 0; i < n; ++i) {
    recs[i].a = i + K; recs[i].s = std::to_string(i);
    by[recs[i].s].push_back(recs[i]); q[i % 7].push_back(recs[i]);
  }
  std::sort(recs.begin(), recs.end(), [](const Rec<K>& x, const Rec<K>& y) { return x.s < y.s; });
  std::shared_ptr<Rec<K>> p = std::make_shared<Rec<K>>();
  std::function<int(int)> f = [&](int k) { return k + p->a; };
  std::variant<int, Rec<K>, double> var = 3;
  std::optional<Rec<K>> o = recs.front();
  std::set<std::pair<int, Rec<K>*>> ordered;
  for (auto& r : recs) ordered.insert({r.a, &r});
  return f(2) + std::get<int>(var) + (int)o->s.size() + (int)ordered.size() + (int)by.size() + (int)q.size();
}
template <int... K> int run_all(int n, std::integer_sequence<int, K...>) { return (run_one<K>(n) + ...); }
int run(int n) {
  std::ostringstream out; out << n;
  std::regex re("[0-9]+"); std::smatch m; std::string t = out.str(); std::regex_search(t, m, re);
  return (int)m.size() + run_all(n, std::make_integer_sequence<int, KINDS>{});
}
}
"""


def compile_jobs():
    return max(1, int(os.environ.get("HLY_JOBS", os.cpu_count() or 1)))


def large_program(folder):
    """A C++ program of PROGRAM_UNITS units, each with the standard library's
    containers, algorithms and utilities instantiated for RECORD_KINDS types
    of its own, built with -g -O0."""
    source = folder / "unit.cpp"
    source.write_text(UNIT_SOURCE)
    main = folder / "main.cpp"
    main.write_text("".join(f"namespace u{i} {{ int run(int); }}\n" for i in range(PROGRAM_UNITS)) +
                    "int main(int argc, char**) { return 0" +
                    "".join(f" + u{i}::run(argc)" for i in range(PROGRAM_UNITS)) + "; }\n")
    objects = [folder / f"unit{i}.o" for i in range(PROGRAM_UNITS)]

    def build(i):
        subprocess.run(["g++", "-g", "-O0", f"-DUNIT=u{i}", f"-DKINDS={RECORD_KINDS}", "-c", str(source),
                        "-o", str(objects[i])], check=True)

    with ThreadPoolExecutor(compile_jobs()) as pool:
        list(pool.map(build, range(PROGRAM_UNITS)))
    program = folder / "stdlib-program"
    subprocess.run(["g++", "-g", "-O0", str(main)] + [str(o) for o in objects] + ["-o", str(program)], check=True)
    return program


def compressed(folder, program):
    path = folder / (program.name + "-zlib")
    subprocess.run(["objcopy", "--compress-debug-sections=zlib", str(program), str(path)], check=True)
    return path


def inline_object(folder, count):
    source = folder / f"inline{count}.cpp"
    lines = [f"inline int f{i}(int x) {{ int y = x * {i}; return y + {i}; }}" for i in range(count)]
    lines.append("int all(int x) { int t = 0;")
    lines += [f"  t += f{i}(x);" for i in range(count)]
    lines.append("  return t; }")
    source.write_text("\n".join(lines) + "\n")
    path = folder / f"inline{count}.o"
    subprocess.run(["g++", "-g", "-O0", "-c", str(source), "-o", str(path)], check=True)
    return path


def measure(launcher, args):
    """Best CPU seconds and largest peak resident KiB of ROUNDS runs, as the
    launcher reports them (it starts the program from a small process of
    its own: Linux counts the starting process's memory into the peak)."""
    best, peak = None, 0
    for _ in range(ROUNDS):
        done = subprocess.run([str(launcher)] + args, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"{' '.join(args)} failed: {done.stderr}")
        cpu, rss = done.stdout.split()
        best = float(cpu) if best is None else min(best, float(cpu))
        peak = max(peak, int(rss))
    return best, peak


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
        program = large_program(folder)
        files = [
            ("small shared library", staged / "libyv_logger.so"),
            ("large shared library", staged / "libdvdebugger.so"),
            ("C++ program, much of the standard library", program),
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
            figures = {name: measure(launcher, command(path)) for name, command in tools}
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
        for (small_name, small_size, small), (large_name, large_size, large) in ((by_size[0], by_size[-1]),
                                                                                 (by_size[-2], by_size[-1])):
            print(f"growth {small_name} -> {large_name}: file x {large_size / small_size:.1f}")
            for name, _ in tools:
                print(f"  {name:<17} CPU time x {large[name][0] / small[name][0]:6.1f}, "
                      f"peak memory x {large[name][1] / small[name][1]:6.1f}")
        print(f"targets met on every file: {'yes' if met else 'no'}")
    print(f"load average at end: {' '.join(load())}")


if __name__ == "__main__":
    main()
