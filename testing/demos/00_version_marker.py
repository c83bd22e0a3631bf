"""Every staged program carries the version marker."""
from hly_testing import stage as staged

MARKERS = (b"$DVVersion: 8.1.0.1300 $", b"$GNU: GCC Version 4.8.4 $")


def run(stage):
    programs = staged.programs()
    if not programs:
        print("   no programs built yet")
    for program in programs:
        data = staged.bin_path(program).read_bytes()
        found = [m.decode() for m in MARKERS if m in data]
        print(f"   {program}: {', '.join(found) or 'MISSING'}")
