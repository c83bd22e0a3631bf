"""Writes the check scripts of readerprobe's end-to-end tests and of the demo
into a folder, one file each, as the seeds of the check-script fuzz target:
    /usr/bin/python3 collect_seeds.py <folder>
Each test runs once per parameter row with a stand-in for its probe fixture
that keeps the script instead of running the program (the test's own
assertions then fail and are ignored).  Argument words that set options
become a first comment line ("# thumb"), which the fuzz target reads as such.
The fuzz build runs it again whenever the tests or the demo change."""
import hashlib
import importlib
import inspect
import itertools
import shutil
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
E2E = HERE.parent / "tests" / "e2e"
ROOT = HERE.parents[2]
OPTION_WORDS = {"big", "little", "thumb"}


class Recorder:
    """Takes the place of the tests' Probe: keeps each script it is asked
    to run."""

    def __init__(self, cwd, scripts):
        self.cwd = Path(cwd)
        self.scripts = scripts

    def keep(self, data, words):
        data = data.encode() if isinstance(data, str) else data
        options = [w.lower() for w in words if w.lower() in OPTION_WORDS]
        if options:
            data = ("# " + " ".join(options) + "\n").encode() + data
        self.scripts.append(data)

    def run_text(self, text, *words, name="check.txt", **kwargs):
        self.keep(text, words)
        return 0, b""

    def run(self, script, *words, **kwargs):
        path = self.cwd / script
        if path.is_file():
            self.keep(path.read_bytes(), words)
        return 0, b""


def parameter_rows(function):
    """The keyword sets of every parameter row of a test (one empty set for a
    test without parameters)."""
    axes = []
    for mark in getattr(function, "pytestmark", []):
        if mark.name != "parametrize":
            continue
        names, values = mark.args[0], mark.args[1]
        names = [n.strip() for n in names.split(",")] if isinstance(names, str) else list(names)
        rows = []
        for value in values:
            value = value.values if hasattr(value, "values") and not isinstance(value, (tuple, list)) else value
            rows.append(dict(zip(names, value if len(names) > 1 else [value])))
        axes.append(rows)
    for combination in itertools.product(*axes):
        merged = {}
        for row in combination:
            merged.update(row)
        yield merged


def run_tests(module, scripts, work):
    for name, function in inspect.getmembers(module, inspect.isfunction):
        if not name.startswith("test_"):
            continue
        for row in parameter_rows(function):
            folder = Path(tempfile.mkdtemp(dir=work))
            (folder / "fixtures").mkdir()
            for fixture in (E2E / "fixtures").iterdir():
                shutil.copy(fixture, folder / "fixtures" / fixture.name)
            fixtures = {"probe": Recorder(folder, scripts), "suite_probe": Recorder(E2E, scripts),
                        "tmp_path": folder}
            wanted = inspect.signature(function).parameters
            if any(p not in row and p not in fixtures for p in wanted):
                continue
            try:
                function(**{p: row[p] if p in row else fixtures[p] for p in wanted})
            except Exception:  # the assertions on the output of a run that did not happen
                pass


def demo_scripts(scripts):
    sys.path.insert(0, str(ROOT / "testing"))
    for path in sorted((ROOT / "testing" / "demos").glob("*_readerprobe*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        scripts.append(module.SCRIPT.encode())


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    sys.path.insert(0, str(E2E))
    sys.path.insert(0, str(ROOT / "testing"))
    scripts = []
    with tempfile.TemporaryDirectory() as work:
        for path in sorted(E2E.glob("test_*.py")):
            run_tests(importlib.import_module(path.stem), scripts, work)
    demo_scripts(scripts)
    written = set()
    for data in scripts:
        name = hashlib.sha1(data).hexdigest()[:16]
        if name not in written:
            (out / name).write_bytes(data)
            written.add(name)
    print(f"{len(written)} scripts in {out}")


if __name__ == "__main__":
    main()
