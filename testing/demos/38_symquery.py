"""symquery answers symbol and type questions and proxyprobe probes the reader adapter, both from command files."""
import tempfile
from pathlib import Path

from hly_testing import cmdfile, stage as staged


def show(title, rc, out):
    print(f"   -- {title}: exit status {rc}")
    for line in out.splitlines():
        print(f"      {line}")


def run(stage):
    source = staged.source_dir()
    program = source / "objtools/symquery/tests/fixtures/program.json"
    little = source / "objtools/proxyprobe/tests/fixtures/little.json"
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        queries = cmdfile.write(scratch, [
            f"symbol-file {program}",
            "info address g_var",
            "info address main",
            "info address reg_var",
            "ptype Outer",
            "ptype C",
            "ptype Self",
            "info address nowhere",
        ], name="queries")
        rc, out, _ = cmdfile.run("symquery", queries)
        show("symquery: storage, addresses, nested and self-holding types, then an unknown name (status 253)",
             rc, out)

        probe = cmdfile.write(scratch, [f"symbol-file {little}", "dump", "closest-function 0x1008",
                                        "lookup-global counter", "trace"], name="probe")
        rc, out, _ = cmdfile.run("proxyprobe", probe)
        show("proxyprobe over the current reader generation", rc, out)
        legacy = {"LD_LIBRARY_PATH": str(staged.build_dir() / "objscope-legacy")}
        rc, out, _ = cmdfile.run("proxyprobe", probe, env=legacy)
        show("proxyprobe over the legacy reader library (no version export; 32-bit values widened)", rc, out)

        bad = cmdfile.write(scratch, ["symbol-file"], name="bad")
        rc, out, _ = cmdfile.run("symquery", bad)
        show("a line that matches no command (status 254)", rc, out)
