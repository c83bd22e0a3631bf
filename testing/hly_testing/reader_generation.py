"""The two ways the object tools meet a reader of the legacy generation, and
the refusal they answer it with."""
from . import stage

# id, what the reader reports (as the refusal words it)
LEGACY_READERS = [
    ("version 0", "reports API version 0"),
    ("no version export", "offers no API version"),
]


def legacy_env(reader_id):
    """The environment that makes the tools load that reader: version 0 from
    the reader's setting, or the library built without the version export."""
    if reader_id == "version 0":
        return {"OBJSCOPE_API_VERSION": "0"}
    return {"LD_LIBRARY_PATH": str(stage.build_dir() / "objscope-legacy")}


def refusal(what):
    return (f"Error: the object-file reader {what}: it is of the legacy generation, and this program reads "
            "only the current one\n")
