"""Paths of the staged installation tree the build produced."""
import os
from pathlib import Path


def _env_path(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set: run the tests through ctest")
    return Path(value)


def stage_dir():
    return _env_path("HLY_STAGE_DIR")


def bin_dir():
    return _env_path("HLY_BIN_DIR")


def driver_dir():
    return _env_path("HLY_DRIVER_DIR")


def build_dir():
    return _env_path("HLY_BUILD_DIR")


def source_dir():
    return _env_path("HLY_SOURCE_DIR")


def bin_path(program):
    return bin_dir() / program


def sanitized():
    return os.environ.get("HLY_SANITIZE") == "1"


def program_list_path():
    return build_dir() / "programs.txt"


def programs():
    """The names of every program the build stages."""
    path = program_list_path()
    if not path.is_file():
        return []
    return [line.strip() for line in path.read_text().splitlines() if line.strip()]
