"""The committed check scripts against their expected output, byte for byte.
READERPROBE_REGENERATE=1 rewrites the expected files (review the diff)."""
import pytest

from conftest import HERE, regenerate

# script, argument words, exit status
CASES = [
    ("sections", ("cont",), 1),
    ("overlays", ("cont",), 1),
    ("symbols", ("cont",), 1),
    ("types", ("cont",), 1),
    ("stack", ("cont",), 1),
    ("closed", ("cont",), 1),
]


@pytest.mark.parametrize("script,words,status", CASES, ids=[c[0] for c in CASES])
def test_script_output(suite_probe, script, words, status):
    rc, out = suite_probe.run(f"scripts/{script}.txt", *words)
    expected = HERE / "expected" / f"{script}.out"
    if regenerate():
        expected.write_bytes(out)
    assert out.decode() == expected.read_text()
    assert rc == status
