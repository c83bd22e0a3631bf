"""Every staged program carries both version keywords unchanged."""
import pytest

from hly_testing import stage

MARKERS = (b"$DVVersion: 8.1.0.1300 $", b"$GNU: GCC Version 4.8.4 $")


def test_program_list_is_known():
    # The build writes the list; an empty list is legitimate only while no
    # program is built yet.
    assert stage.program_list_path().is_file()


@pytest.mark.parametrize("program", stage.programs() or [pytest.param(None, marks=pytest.mark.skip(reason="no programs built yet"))])
def test_markers_present(program):
    data = stage.bin_path(program).read_bytes()
    for marker in MARKERS:
        assert marker in data, f"{program} lacks {marker!r}"
