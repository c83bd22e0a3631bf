"""Runs V-code lines against the checks.json fixture and gives what the
checks wrote: the script's echo lines are dropped, and an abort of the line
just echoed reads "@" (an abort naming any other line is kept as written)."""
import re

OPEN = "O fixtures/checks.json"
ABORT = re.compile(rb"Aborting on line (\d+) of file check\.txt")


def check_output(probe, lines, *words, open_line=OPEN):
    """Runs `open_line` and then `lines` under "cont"; returns the exit
    status and the output lines written after the open."""
    script = [open_line] + list(lines) if open_line else list(lines)
    rc, out = probe.run_text("".join(line + "\n" for line in script), "cont", *words)
    written = []
    line_number = 0
    for text in out.split(b"\n")[:-1]:
        if text.startswith(b"readerprobe: "):
            line_number += 1
            continue
        abort = ABORT.fullmatch(text)
        if abort and int(abort.group(1)) == line_number:
            written.append("@")
        elif line_number > (1 if open_line else 0):
            written.append(text.decode())
    if written and re.fullmatch(r"\d+ aborts => test failed!", written[-1]):
        written.pop()
    return rc, written


def assert_written(probe, lines, expected, *words):
    """Runs `lines` after the open and checks what they wrote; the run
    fails exactly when some check aborted."""
    rc, written = check_output(probe, lines, *words)
    assert written == expected
    assert rc == (1 if "@" in expected else 0)
