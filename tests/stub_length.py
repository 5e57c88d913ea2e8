"""The stub's length for the Python tests and fixtures: StubLength of archive/archive.h, the one place that
says it (the build reads it there too)."""
import pathlib
import re

_HEADER = pathlib.Path(__file__).resolve().parents[1] / "archive" / "archive.h"
STUB_LENGTH = int(re.search(r"\bStubLength = (\d+);", _HEADER.read_text()).group(1))
