"""Shared pieces of the flashhost end-to-end tests."""
import os

import pytest

from hly_testing.frontend import FrontEnd

LOGGING_ON = {"YV_DV_ENABLE_LOGGING": "1", "PYTHON_SUBPROCESS_LOG_FILE_PATH": None}
LOGGING_OFF = {"YV_DV_ENABLE_LOGGING": None, "PYTHON_SUBPROCESS_LOG_FILE_PATH": None}


def client_lines(stdout):
    """The log lines of the console sink, without their "[CLIENT] " prefix."""
    return [line[len("[CLIENT] "):] for line in stdout.decode(errors="replace").split("\n")
            if line.startswith("[CLIENT] ")]


def assert_closed_cleanly(rc, stdout):
    assert rc == 0
    lines = client_lines(stdout)
    assert "CLOSING..." in lines and "IO SERVICE STOPPED..." in lines, lines[-10:]


@pytest.fixture
def scripted(tmp_path):
    """Starts the test build whose script commands run the steps of their
    "properties" (see tests/ScriptedBridge.cpp) instead of Python."""
    def start(env=LOGGING_ON, timeout=30.0):
        return FrontEnd(tmp_path, program="flashhost_scripted", path=os.environ["FLASHHOST_SCRIPTED"],
                        env=env, timeout=timeout)
    return start
