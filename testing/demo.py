"""./dev demo: walks the main road of every built program on the staged
stand-ins. Each program contributes one module testing/demos/<order>_<name>.py
with a function `run(stage)`; they run in file-name order."""
import importlib.util
import os
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent


def main():
    build = Path(sys.argv[1] if len(sys.argv) > 1 else HERE.parent / "build").resolve()
    stage = build / "stage"
    os.environ.setdefault("HLY_STAGE_DIR", str(stage))
    os.environ.setdefault("HLY_BIN_DIR", str(stage / "hly_base/Dravik/bin"))
    os.environ.setdefault("HLY_DRIVER_DIR", str(stage / "hly_base/emulation/drivers"))
    os.environ.setdefault("HLY_BUILD_DIR", str(build))
    os.environ.setdefault("HLY_SOURCE_DIR", str(HERE.parent))
    sys.path.insert(0, str(HERE))

    print(f"== staged tree: {stage}")
    for path in sorted(stage.rglob("*")):
        if path.is_file():
            print(f"   {path.relative_to(stage)}")

    for module_path in sorted((HERE / "demos").glob("[0-9]*_*.py")):
        spec = importlib.util.spec_from_file_location(module_path.stem, module_path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        print(f"\n== {module_path.stem}: {(module.__doc__ or '').strip().splitlines()[0]}")
        module.run(stage)
    return 0


if __name__ == "__main__":
    sys.exit(main())
