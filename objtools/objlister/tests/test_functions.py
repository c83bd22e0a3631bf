"""The detail of function symbols."""
import json

import pytest

from objlister_run import FIXTURES, dump, golden


@pytest.mark.parametrize("args, name", [
    (["--d1"], "function_details.txt"),
    (["--testing"], "function_testing.txt"),
    (["--no-lnno", "--no-udts"], "function_no_lnno.txt"),
])
def test_function_dump(args, name):
    golden(name, dump(*args, "function.json"))


def test_testing_writes_the_line_range_only_for_compiler_1(tmp_path):
    description = json.loads((FIXTURES / "function.json").read_text())
    description["file"]["compiler_id"] = 3
    other = tmp_path / "other_compiler.json"
    other.write_text(json.dumps(description))
    out = dump("--testing", str(other))
    assert b"    Function Line Number Table:\n        Line: 10: 0x8000\n" in out
    out = dump(str(other))
    assert b"    Function Line Number Table:\n      Starting line number: 10\n      Ending line number: 14\n" in out


def test_deep_nesting_is_cut_off(tmp_path):
    depth = 300
    symbols = [{"name": f"f{i}", "kind": "function", "type": "fn", **({"scope": "local"} if i else {}),
                "function": {"locals": [f"f{i + 1}"] if i + 1 < depth else [], **({"loops": ["L0"]} if i == 0 else {})}}
               for i in range(depth)]
    loops = [{"id": f"L{i}", "sub_loops": [f"L{i + 1}"] if i + 1 < depth else []} for i in range(depth)]
    deep = tmp_path / "deep.json"
    deep.write_text(json.dumps({"objscope": 1, "types": [{"id": "fn", "kind": "function"}],
                                "symbols": symbols, "loops": loops}))
    out = dump(str(deep))
    assert out.count(b"    Error: functions nested more than 256 deep; these locals are not listed.\n") == 1
    assert out.count(b"Symbol 0:\n") == 257
    assert out.count(b"Loop #0 (kvx_loop") == 257
    assert out.count(b"Error: loops nested more than 256 deep; these sub loops are not listed.\n") == 1
    assert out.endswith(b"  No user defined types.\n  No typedefs.\n\n")
