"""UDTs, typedefs, type details and their orders."""
import pytest

from objlister_run import dump, golden


@pytest.mark.parametrize("args, name", [
    ([], "types.txt"),
    (["--sort"], "types_sorted.txt"),
    (["--sort_udts", "-t", "--df"], "types_sorted_pointers_demangled.txt"),
])
def test_types_dump(args, name):
    golden(name, dump("--no-sym", *args, "types.json"))


def test_file_without_types():
    out = dump("sections.json")
    assert out.endswith(b"End Global symbols.\n\n  No user defined types.\n  No typedefs.\n\n")


def test_testing_drops_the_typedefs():
    out = dump("--testing", "--no-sym", "types.json")
    assert b"Typedef" not in out and b"  User defined type 8:\n" in out
