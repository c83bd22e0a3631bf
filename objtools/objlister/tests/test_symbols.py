"""Symbol lists, locations, register mappings and the sorted lists."""
import pytest

from objlister_run import dump, golden


@pytest.mark.parametrize("args, name", [
    ([], "symbols.txt"),
    (["--sort", "--no-fakes", "--dvt", "--da", "--show-thumb", "--no-udts"], "symbols_sorted_fakes_dvt.txt"),
    (["--dss", "--no-sym", "--no-udts"], "symbols_dss.txt"),
    (["-t", "--daf", "--no-udts", "--no-lnno"], "symbols_pointers_full_demangle.txt"),
])
def test_symbols_dump(args, name):
    golden(name, dump(*args, "symbols.json"))


def test_no_sym_leaves_only_the_count():
    out = dump("--no-sym", "symbols.json")
    assert b"  Number of global symbols: 11\n\n\n  Number of user defined types: 4\n" in out
