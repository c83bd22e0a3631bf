"""Shared pieces of the end-to-end tests of flashhost's flash-script side:
installation trees with the test script, and a front end to drive them."""
from pathlib import Path

import pytest

from hly_testing.flash_install import Installation
from hly_testing.frontend import FrontEnd

FIXTURE = (Path(__file__).parent / "fixtures" / "FlashPython.py").read_text()
QUIET = {"YV_DV_ENABLE_LOGGING": None, "PYTHON_SUBPROCESS_LOG_FILE_PATH": None}
LOGGING = {"YV_DV_ENABLE_LOGGING": "1", "PYTHON_SUBPROCESS_LOG_FILE_PATH": None}


@pytest.fixture
def install(tmp_path):
    """An installation with the test script, the staged Python home and library."""
    return Installation(tmp_path / "install", script=FIXTURE)


@pytest.fixture
def host():
    """Starts flashhost with the given arguments after the port (further
    FrontEnd options by keyword); every front end it made is closed (and its
    program killed) at the end of the test."""
    started = []

    def start(*args, timeout=60.0, env=QUIET, **options):
        fe = FrontEnd(*args, env=env, timeout=timeout, **options)
        started.append(fe)
        return fe

    yield start
    for fe in started:
        fe.close()


class Commands:
    """Numbered commands: each call sends one and returns its id."""

    def __init__(self, fe):
        self.fe = fe
        self.next_id = 1

    def send(self, type_, properties=None, **members):
        command_id = str(self.next_id)
        self.next_id += 1
        command = {"id": command_id, "type": type_, **members}
        if properties is not None:
            command["properties"] = properties
        self.fe.send_json(command)
        return command_id

    def run(self, type_, properties=None, **members):
        """Sends one command and returns its replies up to its end."""
        return self.fe.replies_until_end(self.send(type_, properties, **members))
