#!/usr/bin/env python3
"""Cross-check ostrel's schema-aware access against IfcOpenShell.

    python3 bench/crosscheck_schema.py [FILE ...]

For every file (default: every file of ../shared/fixtures/step; files in a schema IfcOpenShell
does not read are read by it under the nearest published one):
- get_info() of every entity: type name and every attribute by name (references by id, typed
  values by their wrapped value, strings decoded);
- every inverse attribute of every rooted entity (IfcRoot), as sets of ids;
- get_psets of every object, type object, material and profile, three times (all, psets_only,
  qtos_only), value by value, against ifcopenshell.util.element.get_psets.
bench/crosscheck.py runs the same checks. Explained differences are counted apart
(bench/README.md, "Schema-aware access").
"""
import argparse
import collections
import math
import sys
from pathlib import Path

import ostrel

FIXTURES = Path(__file__).resolve().parent.parent.parent / "shared" / "fixtures" / "step"
MODES = ({}, {"psets_only": True}, {"qtos_only": True})
SUBJECTS = ("IfcObjectDefinition", "IfcMaterialDefinition", "IfcMaterial", "IfcProfileDef")


def ours_value(v):
    if isinstance(v, ostrel.Entity):
        return ("#", v.id)
    if isinstance(v, (tuple, list)):
        return [ours_value(x) for x in v]
    if isinstance(v, dict):
        return {k: ours_value(x) for k, x in v.items()}
    return v


def theirs_value(v, ifcopenshell):
    if isinstance(v, ifcopenshell.entity_instance):
        if v.id():
            return ("#", v.id())
        return theirs_value(v.wrappedValue, ifcopenshell)  # a typed value such as IfcLabel('x')
    if isinstance(v, (tuple, list)):
        return [theirs_value(x, ifcopenshell) for x in v]
    if isinstance(v, dict):
        return {k: theirs_value(x, ifcopenshell) for k, x in v.items()}
    return v


def explain(ours, theirs):
    """The name of the explained difference between two values, or None when they differ."""
    if ours is None and theirs == "UNKNOWN":
        return "logical unknown"
    return None


def equal(a, b):
    if isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b):
        return True
    if type(a) is not type(b) and not (isinstance(a, (int, float)) and isinstance(b, (int, float))
                                       and not isinstance(a, bool) and not isinstance(b, bool)):
        return False
    if isinstance(a, list):
        return len(a) == len(b) and all(equal(x, y) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(equal(a[k], b[k]) for k in a)
    return a == b


def compare(report, where, ours, theirs):
    for name in theirs.keys() - ours.keys():
        report.differ("get_psets sets", f"{where}: set {name!r} only in IfcOpenShell")
    for name in ours.keys() - theirs.keys():
        report.differ("get_psets sets", f"{where}: set {name!r} only in ostrel")
    for name in ours.keys() & theirs.keys():
        mine, peer = ours[name], theirs[name]
        if list(mine) != list(peer) and set(mine) == set(peer):
            report.differ("get_psets order", f"{where} {name}: ostrel {list(mine)} vs IfcOpenShell {list(peer)}")
        for key in peer.keys() - mine.keys():
            report.differ("get_psets values", f"{where} {name}.{key}: only in IfcOpenShell ({peer[key]!r})")
        for key in mine.keys() - peer.keys():
            report.differ("get_psets values", f"{where} {name}.{key}: only in ostrel ({mine[key]!r})")
        for key in mine.keys() & peer.keys():
            if equal(mine[key], peer[key]):
                report.agree("get_psets values")
            elif reason := explain(mine[key], peer[key]):
                report.agree(f"get_psets explained: {reason}")
            else:
                report.differ("get_psets values", f"{where} {name}.{key}: ostrel {mine[key]!r} vs IfcOpenShell {peer[key]!r}")


def check_psets(model, peer, report):
    """Adds the get_psets comparison of one file (ostrel model, IfcOpenShell file) to report."""
    import ifcopenshell
    import ifcopenshell.util.element as util_element

    subjects = {}
    for type_name in SUBJECTS:
        try:
            subjects.update((e.id(), e) for e in peer.by_type(type_name))
        except RuntimeError:  # not in this schema
            pass
    for element_id, element in sorted(subjects.items()):
        ours_element = model[element_id]
        for mode in MODES:
            where = f"#{element_id} {element.is_a()} {','.join(mode) or 'all'}"
            theirs = theirs_value(util_element.get_psets(element, **mode), ifcopenshell)
            ours = ours_value(ostrel.get_psets(ours_element, **mode))
            compare(report, where, ours, theirs)


# Schemas IfcOpenShell does not read, and the published schema it is compared under instead.
STAND_INS = {"IFC2X_FINAL": "IFC2X3", "IFC4X3_RC3": "IFC4X3_ADD2", "IFC4X3_RC4": "IFC4X3_ADD2"}


def open_peer(path):
    """IfcOpenShell's file, read under a stand-in schema when it does not know the file's own."""
    import ifcopenshell

    try:
        return ifcopenshell.open(str(path)), None
    except Exception as exc:
        text = path.read_text(encoding="utf-8", errors="replace")
        for old, new in STAND_INS.items():
            if f"'{old}'" in text:
                return ifcopenshell.file.from_string(text.replace(f"'{old}'", f"'{new}'", 1)), f"read as {new}"
        raise exc


def without_refs(value, ids):
    """The value less its references to the given ids."""
    if isinstance(value, list):
        return [without_refs(v, ids) for v in value if not (isinstance(v, tuple) and v[0] == "#" and v[1] in ids)]
    if isinstance(value, dict):
        return {k: without_refs(v, ids) for k, v in value.items()}
    return value


def check_attributes(model, peer, report):
    """get_info of every entity and the inverse attributes of every rooted entity."""
    import ifcopenshell

    # Records that IfcOpenShell drops (types its stand-in schema lacks) leave references behind.
    dropped = set(model.all_ids()) - {e.id() for e in peer}
    for element in peer:
        ours_element = model.get(element.id())
        if ours_element is None:
            report.differ("get_info", f"#{element.id()} missing in ostrel")
            continue
        try:
            theirs = theirs_value(element.get_info(), ifcopenshell)
        except Exception as exc:  # an entity IfcOpenShell cannot read
            report.differ("get_info", f"#{element.id()} IfcOpenShell cannot read it: {exc}")
            continue
        ours = ours_value(ours_element.get_info())
        if equal(ours, theirs):
            report.agree("get_info")
        elif dropped and equal(without_refs(ours, dropped), theirs):
            report.agree("get_info explained: reference to a record IfcOpenShell drops")
        else:
            diff = {k: (ours.get(k), theirs.get(k)) for k in ours.keys() | theirs.keys()
                    if not equal(ours.get(k), theirs.get(k))}
            reasons = {explain(a, b) for a, b in diff.values()}
            if None in reasons:
                report.differ("get_info", f"#{element.id()} {element.is_a()}: ostrel vs IfcOpenShell {diff}")
            else:
                report.agree(f"get_info explained: {', '.join(sorted(reasons))}")
        if not element.is_a("IfcRoot"):
            continue
        for inverse in element.declaration.as_entity().all_inverse_attributes():
            name = inverse.name()
            theirs_ids = sorted(e.id() for e in getattr(element, name) or ())
            ours_ids = sorted(e.id for e in getattr(ours_element, name))
            if theirs_ids == ours_ids:
                report.agree("inverses")
            else:
                report.differ("inverses", f"#{element.id()} {element.is_a()}.{name}: ostrel {ours_ids} vs IfcOpenShell {theirs_ids}")


class Report:
    """Counts of agreeing values and one line per difference (crosscheck.py uses it too)."""

    def __init__(self):
        self.counts = collections.Counter()
        self.lines = []

    def agree(self, kind, n=1):
        self.counts[(kind, "agree")] += n

    def differ(self, kind, text):
        self.counts[(kind, "differ")] += 1
        self.lines.append(f"{kind}: {text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", type=Path)
    args = parser.parse_args()
    files = args.files or sorted(FIXTURES.glob("*.ifc"))
    if not files:
        print(f"no files given and no fixtures at {FIXTURES}", file=sys.stderr)
        return 2
    total = 0
    for path in files:
        report = Report()
        try:
            peer, note = open_peer(path)
        except Exception as exc:
            print(f"{path.name}: IfcOpenShell cannot open it ({exc}); skipped")
            continue
        model = ostrel.from_file(str(path))
        check_attributes(model, peer, report)
        check_psets(model, peer, report)
        differing = sum(n for (kind, verdict), n in report.counts.items() if verdict == "differ")
        agreeing = {kind: n for (kind, verdict), n in report.counts.items() if verdict == "agree"}
        print(f"{path.name}{f' ({note})' if note else ''}: {agreeing} differences {differing}")
        for line in report.lines[:20]:
            print("   ", line)
        total += differing
    return 1 if total else 0


if __name__ == "__main__":
    sys.exit(main())
