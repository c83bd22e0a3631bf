"""Times objlister on a generated object description of many functions,
sections and types: the load alone (--dn) is the baseline; the whole dump
written to /dev/null, and the dump silenced by --dn2, are reported as
ratios to it (wall-clock medians of several runs)."""
import json
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

FUNCTIONS = 2000
RUNS = 3


def description():
    types = [{"id": "int", "kind": "base", "encoding": "int"},
             {"id": "fn", "kind": "function", "target": "int", "parameters": [{"type": "int"}, {"type": "int"}]}]
    types += [{"id": f"S{i}", "kind": "struct", "name": f"S{i}", "size_bits": 64,
               "members": [{"name": "a", "type": "int", "offset": 0}, {"name": "b", "type": "int", "offset": 4}]}
              for i in range(FUNCTIONS // 4)]
    symbols, loops = [], []
    for i in range(FUNCTIONS):
        base = 0x10000 + 0x100 * i
        symbols.append({"name": f"f{i}", "kind": "function", "type": "fn", "section": 1,
                        "locations": [{"address": base, "range": [base, base + 0x100]}],
                        "function": {"locals": [f"f{i}.x"], "loops": [f"L{i}"],
                                     "lines": [{"line": n, "address": base + 4 * n, "file": "big.c"}
                                               for n in range(8)]}})
        symbols.append({"name": f"f{i}.x", "scope": "local", "type": "int", "locations": [{"register": 4}]})
        loops.append({"id": f"L{i}", "ranges": [[base + 8, base + 0x40]]})
    data = " ".join(f"{b & 0xff:02x}" for b in range(64 * 1024))
    return {"objscope": 1, "file": {"compiler_id": 1, "target_type": 40},
            "sections": [{"name": ".text", "data": data, "code": True}], "types": types,
            "symbols": symbols, "loops": loops}


def median_seconds(argv):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    program = Path(sys.argv[1]) / "stage/hly_base/Dravik/bin/objlister"
    with tempfile.TemporaryDirectory() as scratch:
        path = Path(scratch) / "big.json"
        path.write_text(json.dumps(description()))
        load = median_seconds([program, "--dn", path])
        silenced = median_seconds([program, "--dn2", "-h", path])
        full = median_seconds([program, "-h", path])
    print(f"   load alone (--dn):        {load * 1000:8.1f} ms  (baseline)")
    print(f"   dump silenced (--dn2 -h): {silenced * 1000:8.1f} ms  ratio {silenced / load:5.2f}")
    print(f"   dump to /dev/null (-h):   {full * 1000:8.1f} ms  ratio {full / load:5.2f}")


if __name__ == "__main__":
    main()
