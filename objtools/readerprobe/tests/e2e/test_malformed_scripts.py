"""Scripts of arbitrary, mostly malformed lines: every line ends as a
passed or failed check, never as a crash or a hang."""
import random

WORDS = ["O fixtures/probe.json", "O 2 x", "OL \"probe.json\" \"lib.a\"", "C", "D", "U", "U 1", "U 3",
         "U -1", "U 2147483647", "U -2147483648", "H", "H 0x", "H 0xffffffffffffffff", "A", "A 7 \"",
         "A 11", "A 13", "A 13 1", "A 19", "A 19 99999999999", "A 20", "A 21", "A 22", "A 23", "F 1",
         "F 3 -2147483648", "S", "S2", "S2 tail", "S main", "T 3 99999", "T 5", "T 6 \"", "T 6",
         "T 7 2147483647", "T 9 -1", "R", "Z", "P", "POP", "PUSH", "PTOP", "PVTOP", "M 1", "B",
         "B 1", "V", "W", "\"", "#", "x", "\x7f"]
# (No "I": an include of a script that cannot be opened, such as the empty
# path of a cut line, ends the run by design.)
DATA = ["7f", "0x", "g", "-1", "ffffffffffffffffffff", "/", "#", "", " ", "."]


def random_script(seed, lines=400):
    rng = random.Random(seed)
    out = []
    for _ in range(lines):
        if rng.random() < 0.2:
            out.append(" ".join(rng.choice(DATA) for _ in range(rng.randint(0, 4))))
            continue
        line = rng.choice(WORDS)
        if rng.random() < 0.3:
            line = line[:rng.randint(0, len(line))]
        out.append(line)
    return "\n".join(out) + "\n"


def test_random_scripts_fail_cleanly(probe):
    for seed in range(8):
        rc, out = probe.run_text(random_script(seed), "cont")
        assert rc in (0, 1), seed
        assert out.startswith(b"Korvex Driver\n\n\nContinue after abort\n"), seed
        assert out.endswith(b"aborts => test failed!\n") or rc == 0, seed
