"""Generic file information and the section list."""
import pytest

from objlister_run import TITLE, dump, golden


@pytest.mark.parametrize("args, name", [
    ([], "sections.txt"),
    (["-r", "-h"], "sections_reloc_names_hex.txt"),
    (["--testing"], "sections_testing.txt"),
    (["--testing", "--d1"], "sections_testing_d1.txt"),
    (["-i"], "idata.txt"),
])
def test_sections_dump(args, name):
    fixture = "idata.json" if name == "idata.txt" else "sections.json"
    golden(name, dump(*args, fixture))


def test_header_lines_follow_the_file():
    out = dump("--d1", "--no-sym", "events.json")
    assert (b"  Compiler: GNU\n  Compiler specific flags: 0x5000200\n  Big Endian\n"
            b"  Processor: Intel 80386\n  Starting address: 0x0\n  Timestamp not supplied\n") in out
    assert b"  Large memory model\n" not in out
    assert b"  Number of sections: 0\nEnd section info.\n\n" in out
