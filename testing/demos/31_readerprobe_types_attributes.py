"""readerprobe checks what the reader says about types (V codes) and build attributes (W commands)."""
from hly_testing.readerprobe_demo import show_run

SCRIPT = """\
# Types: struct S, its second member (a 3-bit field named _b), class D and its bases.
O fixtures/types.json
T 5 1
V 2
V 3 2 b
V 9
V 12 3
T 5 6
PUSH
V 84 2 "B2" 8 true protected
V 24 dup
# Build attributes: the aeabi vendor, its file vector, the CPU name and architecture.
O fixtures/attrs.json
W 1
W 2 2
W 4 aeabi
W 6
W 8 0
W 12 5
W 16 cortex-m3
W 12 6
W 15 7
"""


def run(stage):
    print("   (look for: V 24 finds two UDTs named dup, and W 15 7 misses the architecture, 10)")
    rc = show_run(SCRIPT, "cont")
    if rc is not None:
        print(f"   exit status {rc}: two checks failed and were counted under 'cont'")
