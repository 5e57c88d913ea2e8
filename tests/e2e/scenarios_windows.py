"""The stub under the Windows versions it is built for, as Wine reports them to it (XP, 7 and 10): the
loader takes its headers and import tables, the main dialog comes up as on any other, and an extraction
writes the tree."""
from run_scenarios import EXTRACT, zip_

SCENARIOS = [
    ("windows", f"Windows version {version}: the main dialog, then an extraction", zip_("x_py_deflated9"), [
        ("winver", version),
        ("initial",),
        ("postbutton", "main", EXTRACT),
        ("box", "Done", "Extraction completed successfully."),
        ("disk", {}, [("", "x_trees/mixed")]),
        ("outside",)])
    for version in ("winxp", "win7", "win10")
]
