"""Installation trees for flashhost's Python bridge. A tree holds the base
directory with the flash script and, beside it, Dravik/bin with the Python
home and library links that the build staged:

    <root>/FlashHost/FlashPython.py          the base directory and its script
    <root>/Dravik/bin/Python311 -> home      as in the staged Dravik/bin
    <root>/Dravik/bin/libpython3.11.so -> library

flashhost tests these paths as <base>/../Dravik/bin/..., so the base must be
a real directory."""
import os
from pathlib import Path

from . import stage

SCRIPT_NAME = "FlashPython.py"


def staged_runtime():
    """{link name: target} of the Python home and library links in the
    staged Dravik/bin."""
    links = {}
    for path in sorted(stage.bin_dir().iterdir()):
        if path.is_symlink() and (path.name.startswith("Python") or path.name.startswith("libpython")):
            links[path.name] = os.readlink(path)
    if len(links) != 2:
        raise RuntimeError(f"staged Dravik/bin lacks the Python links: {links}")
    return links


def home_name():
    return next(name for name in staged_runtime() if name.startswith("Python"))


def library_name():
    return next(name for name in staged_runtime() if name.startswith("libpython"))


def dependency_paths(base):
    """The three paths the bridge checks, as it spells them, for a base
    directory given as text ("" when none was given)."""
    return [f"{base}/../Dravik/bin/{home_name()}", f"{base}/{SCRIPT_NAME}",
            f"{base}/../Dravik/bin/{library_name()}"]


class Installation:
    """A tree under `root`. `home` and `library` may be False (left out) or a
    path to link instead of the staged target."""

    def __init__(self, root, script=None, home=True, library=True):
        self.root = Path(root)
        self.base = self.root / "FlashHost"
        self.bin = self.root / "Dravik" / "bin"
        self.base.mkdir(parents=True)
        self.bin.mkdir(parents=True)
        for name, target in staged_runtime().items():
            choice = home if name.startswith("Python") else library
            if choice is False:
                continue
            os.symlink(target if choice is True else str(choice), self.bin / name)
        if script is not None:
            self.write_script(script)

    @property
    def home(self):
        """The home as flashhost hands it to the interpreter (unnormalised)."""
        return dependency_paths(str(self.base))[0]

    @property
    def script(self):
        return self.base / SCRIPT_NAME

    def write_script(self, text):
        self.script.write_text(text)
