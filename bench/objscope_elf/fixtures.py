"""ELF files the objscope benchmarks build: a large C++ program whose units
instantiate much of the standard library, the same with its debug sections
compressed, and relocatable objects of many inline functions."""
import os
import subprocess
from concurrent.futures import ThreadPoolExecutor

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
    """C++ programs of PROGRAM_UNITS units and of half as many, each unit with
    the standard library's containers, algorithms and utilities instantiated
    for RECORD_KINDS types of its own, built with -g -O0: the larger program,
    then the smaller one (the same kind of file at half the size)."""
    source = folder / "unit.cpp"
    source.write_text(UNIT_SOURCE)
    objects = [folder / f"unit{i}.o" for i in range(PROGRAM_UNITS)]

    def build(i):
        subprocess.run(["g++", "-g", "-O0", f"-DUNIT=u{i}", f"-DKINDS={RECORD_KINDS}", "-c", str(source),
                        "-o", str(objects[i])], check=True)

    def link(units, name):
        main = folder / f"{name}.cpp"
        main.write_text("".join(f"namespace u{i} {{ int run(int); }}\n" for i in range(units)) +
                        "int main(int argc, char**) { return 0" +
                        "".join(f" + u{i}::run(argc)" for i in range(units)) + "; }\n")
        program = folder / name
        subprocess.run(["g++", "-g", "-O0", str(main)] + [str(o) for o in objects[:units]] + ["-o", str(program)],
                       check=True)
        return program

    with ThreadPoolExecutor(compile_jobs()) as pool:
        list(pool.map(build, range(PROGRAM_UNITS)))
    return link(PROGRAM_UNITS, "stdlib-program"), link(PROGRAM_UNITS // 2, "stdlib-program-half")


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
