#!/usr/bin/env python3
"""Cross-check ostrel against IfcOpenShell on real STEP files.

    python3 bench/crosscheck.py [FILE ...] [--out differences.txt] [--no-geometry]

With no files, every file of ../shared/fixtures/step is checked. For each file both readers
open it and compare: the set of instance numbers and each entity's type; every attribute value
(references, exact numbers, enumerations and logicals, nested lists, typed values; ostrel's raw
strings are decoded from their ISO 10303-21 escapes for the comparison only); the unit scale;
storeys (names, elevations) and the elements below each; the project, site and building names;
property sets and quantities of every element (IfcOpenShell's get_psets, type sets included),
attributes and inverses by name and ostrel.get_psets value by value (bench/crosscheck_schema.py);
and the geometry of every product (bench/crosscheck_geometry.py: area, volume and winding of those
both mesh, within 1 %; those only one side meshes, listed both ways). Files whose schema
identifier IfcOpenShell refuses are read through a copy naming the nearest schema it reads.
Prints a summary per file and writes every difference to --out. IfcOpenShell (pip install
ifcopenshell numpy) is needed only here.
"""
import argparse
import collections
import math
import re
import sys
from pathlib import Path

import ostrel
from crosscheck_geometry import HEADER, FileResult, compare, open_peer
from crosscheck_schema import Report, check_attributes, check_psets

# Left out of storey contents on both sides (see check_file).
EXCLUDED_FROM_STOREYS = ("IfcSpatialElement", "IfcSpatialStructureElement", "IfcFeatureElementSubtraction", "IfcPort")

FIXTURES = Path(__file__).resolve().parent.parent.parent / "shared" / "fixtures" / "step"


# ---- ISO 10303-21 string decoding (comparison only: ostrel keeps strings raw) ----

_ESCAPE = re.compile(r"''|\\\\|\\S\\(.)|\\P(.)\\|\\X\\([0-9A-Fa-f]{2})|\\X2\\((?:[0-9A-Fa-f]{4})*)\\X0\\|\\X4\\((?:[0-9A-Fa-f]{8})*)\\X0\\", re.S)


def decode_step_string(raw):
    def replace(m):
        text = m.group(0)
        if text == "''":
            return "'"
        if text == "\\\\":
            return "\\"
        if m.group(1) is not None:
            return chr(ord(m.group(1)) + 128)
        if m.group(2) is not None:
            return ""
        if m.group(3) is not None:
            return chr(int(m.group(3), 16))
        if m.group(4) is not None:
            h = m.group(4)
            units = bytes.fromhex(h)
            return units.decode("utf-16-be", errors="replace")
        if m.group(5) is not None:
            h = m.group(5)
            return "".join(chr(int(h[i:i + 8], 16)) for i in range(0, len(h), 8))
        return text
    return _ESCAPE.sub(replace, raw)


# ---- value normalisation ----

def ours_value(v):
    if isinstance(v, str):
        return ("s", decode_step_string(v))
    if isinstance(v, tuple):  # typed value
        return ("t", v[0].upper(), tuple(ours_value(a) for a in v[1]))
    if isinstance(v, list):
        return ("l", tuple(ours_value(a) for a in v))
    if isinstance(v, bool):
        return ("s", "T" if v else "F")
    if isinstance(v, (int, float)) or v is None:
        return v
    return repr(v)


def theirs_value(v, ifcopenshell):
    if isinstance(v, ifcopenshell.entity_instance):
        if v.id():
            return v.id()
        return ("t", v.is_a().upper(), (theirs_value(v.wrappedValue, ifcopenshell),))
    if isinstance(v, bool):
        return ("s", "T" if v else "F")
    if isinstance(v, str):
        return ("s", v)
    if isinstance(v, (tuple, list)):
        return ("l", tuple(theirs_value(a, ifcopenshell) for a in v))
    return v


def same(a, b):
    # A logical .U. is kept as written; IfcOpenShell spells it UNKNOWN.
    if a == ("s", "U") and b in (None, ("s", "UNKNOWN")):
        return True
    if isinstance(a, (int, float)) and isinstance(b, (int, float)) and not isinstance(a, bool) and not isinstance(b, bool):
        return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))
    if isinstance(a, tuple) and isinstance(b, tuple) and len(a) == len(b):
        return all(same(x, y) for x, y in zip(a, b))
    return a == b


def psets_value(v):
    """IfcOpenShell's get_psets values in ostrel's display form."""
    if v == "UNKNOWN":
        return "U"
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, float):
        text = f"{v:.6f}".rstrip("0").rstrip(".")
        return text
    if isinstance(v, (list, tuple)):
        return ", ".join(psets_value(x) for x in v)
    if v is None:
        return ""
    return str(v)


def check_file(path, geometry, report):
    import ifcopenshell
    import ifcopenshell.util.element as util_element
    import ifcopenshell.util.unit as util_unit

    model = ostrel.from_file(str(path))
    try:
        peer, note = open_peer(path)  # through a copy naming a schema it reads, when needed
    except Exception as exc:
        report.differ("open", f"IfcOpenShell cannot open the file: {exc}")
        return
    if note:
        report.lines.append(f"open: {note}")

    # instance numbers and types
    theirs_ids = {e.id() for e in peer}
    ours_ids = set(model.all_ids())
    for i in sorted(theirs_ids ^ ours_ids):
        report.differ("instances", f"#{i} only in {'IfcOpenShell' if i in theirs_ids else 'ostrel'}")
    report.agree("instances", len(theirs_ids & ours_ids))
    by_type = collections.defaultdict(set)
    for e in peer:
        by_type[e.is_a().upper()].add(e.id())
    for type_name, ids in by_type.items():
        ours = {e.id for e in model.entities_by_type(type_name)}
        if ours != ids:
            report.differ("types", f"{type_name}: {len(ids ^ ours)} entities differ")
        else:
            report.agree("types", len(ids))

    # attribute values
    for e in peer:
        ent = model.get(e.id())
        if ent is None:
            continue
        ours = [ours_value(v) for v in ent.attributes()]
        try:
            theirs = [theirs_value(v, ifcopenshell) for v in e]
        except Exception as exc:
            report.differ("attributes", f"#{e.id()} IfcOpenShell cannot read it: {exc}")
            continue
        if len(ours) != len(theirs):
            report.differ("attributes", f"#{e.id()} {e.is_a()}: {len(ours)} attributes vs {len(theirs)}")
            continue
        for k, (a, b) in enumerate(zip(ours, theirs)):
            if same(a, b):
                report.agree("attributes")
            else:
                report.differ("attributes", f"#{e.id()} {e.is_a()}[{k}]: ostrel {a!r} vs IfcOpenShell {b!r}")

    # units
    try:
        scale = util_unit.calculate_unit_scale(peer)
    except Exception as exc:
        scale = None
        report.differ("units", f"IfcOpenShell cannot compute the unit scale: {type(exc).__name__}: {exc}")
    if scale is None:
        pass
    elif abs(scale - model.unit_scale) <= 1e-12 * max(1.0, abs(scale)):
        report.agree("units")
    else:
        report.differ("units", f"unit scale ostrel {model.unit_scale} vs IfcOpenShell {scale}")

    # names of project, site, building
    for type_name in ("IfcProject", "IfcSite", "IfcBuilding"):
        for e in peer.by_type(type_name):
            ours = model.name(e.id())
            if (decode_step_string(ours) if ours is not None else None) == e.Name:
                report.agree("names")
            else:
                report.differ("names", f"#{e.id()} {type_name}: {ours!r} vs {e.Name!r}")

    # storeys and their elements
    storeys = {s.id: s for s in model.storeys()}
    for st in peer.by_type("IfcBuildingStorey"):
        s = storeys.get(st.id())
        if s is None:
            report.differ("storeys", f"#{st.id()} is not in ostrel's storey list")
            continue
        elevation = st.Elevation if st.Elevation is not None else 0.0
        if decode_step_string(s.name) == (st.Name or "") and abs(s.elevation - elevation) <= 1e-6 * max(1.0, abs(elevation)):
            report.agree("storeys")
        else:
            report.differ("storeys", f"#{st.id()}: ({s.name!r}, {s.elevation}) vs ({st.Name!r}, {elevation})")
        # Openings hang off their elements through IfcRelVoidsElement and ports through
        # IfcRelNests, neither of which is part of ostrel's spatial tree (aggregation and
        # containment only): both sides leave them out, and spatial elements, alike.
        def kept(ids):
            return {i for i in ids if i not in theirs_ids or not any(peer.by_id(i).is_a(t) for t in EXCLUDED_FROM_STOREYS)}

        theirs = kept(e.id() for e in util_element.get_decomposition(st))
        ours = kept(model.elements_in_storey(st.id()))
        if ours == theirs:
            report.agree("storey elements")
        else:
            report.differ("storey elements", f"#{st.id()}: only ostrel {sorted(ours - theirs)[:10]}, "
                                              f"only IfcOpenShell {sorted(theirs - ours)[:10]}")

    # property sets and quantities of every element
    for e in peer.by_type("IfcObject"):
        theirs_p = util_element.get_psets(e, psets_only=True)
        ours_p = collections.defaultdict(dict)
        for ps in model.property_sets(e.id()):
            for p in ps.properties:
                ours_p[decode_step_string(ps.name)].setdefault(decode_step_string(p.name), decode_step_string(p.value))
        for name, props in theirs_p.items():
            props = {k: v for k, v in props.items() if k != "id"}
            if not props:
                continue
            mine = ours_p.get(name)
            if mine is None:
                report.differ("property sets", f"#{e.id()} {e.is_a()}: set {name!r} missing in ostrel")
                continue
            for k, v in props.items():
                if k not in mine:
                    report.differ("properties", f"#{e.id()} {name}.{k}: missing in ostrel (IfcOpenShell {v!r})")
                elif mine[k] != psets_value(v):
                    report.differ("properties", f"#{e.id()} {name}.{k}: ostrel {mine[k]!r} vs IfcOpenShell {psets_value(v)!r}")
                else:
                    report.agree("properties")
        for name in set(ours_p) - set(theirs_p):
            report.differ("property sets", f"#{e.id()} {e.is_a()}: set {name!r} only in ostrel")
        theirs_q = collections.Counter()
        for qname, qs in util_element.get_psets(e, qtos_only=True).items():
            for k, v in qs.items():
                if k != "id" and isinstance(v, (int, float)):
                    theirs_q[(k, float(v))] += 1
        ours_q = collections.Counter((decode_step_string(q.name), q.value) for q in model.quantities(e.id()))
        if theirs_q == ours_q:
            report.agree("quantities", sum(ours_q.values()))
        else:
            report.differ("quantities", f"#{e.id()}: only ostrel {sorted((ours_q - theirs_q).elements())[:5]}, "
                                         f"only IfcOpenShell {sorted((theirs_q - ours_q).elements())[:5]}")

    check_attributes(model, peer, report)  # attributes and inverses by name (crosscheck_schema.py)
    check_psets(model, peer, report)  # ostrel.get_psets against util.element.get_psets

    if geometry:
        check_geometry(path, model, peer, report)


def check_geometry(path, model, peer, report):
    """Area, volume and winding of every product both mesh, and those only one meshes
    (bench/crosscheck_geometry.py)."""
    result = FileResult(Path(path).name)
    compare(model, peer, result)
    report.geometry = result  # for the table at the end
    report.agree("geometry area", result.area_agree)
    report.agree("geometry volume", result.volume_agree)
    for line in result.lines:
        kind = line.split(" #", 1)[0]
        if kind.startswith("only "):
            report.counts[("geometry", kind)] += 1
            report.lines.append(f"geometry: {line}")
        else:
            report.differ(f"geometry {kind}", line)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--out", default="crosscheck_differences.txt")
    parser.add_argument("--no-geometry", action="store_true")
    args = parser.parse_args()
    files = [Path(f) for f in args.files] or sorted(FIXTURES.glob("*.ifc"))
    if not files:
        sys.exit(f"no files given and no fixtures at {FIXTURES}")
    geometry_rows = []
    with open(args.out, "w", encoding="utf-8") as out:
        for path in files:
            report = Report()
            check_file(path, not args.no_geometry, report)
            if getattr(report, "geometry", None):
                report.geometry.note = any(line.startswith("open: FILE_SCHEMA") for line in report.lines)
                geometry_rows.append(report.geometry.row())
            kinds = sorted({k for k, _ in report.counts})
            summary = ", ".join(f"{k} {report.counts[(k, 'agree')]}/{report.counts[(k, 'differ')]}"
                                + "".join(f" (+{report.counts[(k, side)]} {side})" for side in ("only IfcOpenShell", "only ostrel")
                                          if report.counts[(k, side)]) for k in kinds)
            print(f"{path.name}: agree/differ: {summary}")
            out.write(f"# {path.name}\n")
            out.writelines(line + "\n" for line in report.lines)
            sys.stdout.flush()
    if geometry_rows:
        print("\n" + HEADER)
        print("\n".join(geometry_rows))
        print("* compared through a copy with FILE_SCHEMA rewritten to a schema IfcOpenShell reads")
    print(f"differences written to {args.out}")


if __name__ == "__main__":
    main()
