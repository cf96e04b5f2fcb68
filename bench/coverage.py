#!/usr/bin/env python3
"""Which body item kinds ostrel meshes, per kind and per file, against IfcOpenShell.

    python3 bench/coverage.py [FILE ...] [--no-peer] [--markdown]

Without files, every .ifc of ../shared/fixtures/step and every .ifcx of ../shared/fixtures/ifcx.
For each product that has a
Representation, the item kinds of its body (the representations ostrel reads as the body, mapped
items followed to the items they map) are listed; a product counts under every kind it holds, as
meshed when ostrel yields a mesh for it. In the same run IfcOpenShell's iterator (one thread,
world coordinates, opening subtraction disabled) meshes the file (schemas it does not read through
a copy naming the nearest one it reads, as crosscheck_geometry.py does); products it meshes and
ostrel does not are listed with ostrel's diagnostics for them. In an IFCX document the products are
the classed nodes whose unclassed parts (children, inherited nodes, not hidden, no space boundary)
carry USD geometry, counted under "usd mesh" and "usd basiscurves"; IfcOpenShell reads no IFCX.
"""
import argparse
import collections
import json
import pathlib
import sys

from crosscheck_geometry import open_peer, quiet_stdout

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURES = ROOT.parent / "shared" / "fixtures" / "step"
IFCX_FIXTURES = ROOT.parent / "shared" / "fixtures" / "ifcx"
USD_KINDS = {"usd::usdgeom::mesh": "usd mesh", "usd::usdgeom::basiscurves": "usd basiscurves"}
BODY_IDENTIFIERS = {"Body", "Reference", "Facetation", "MappedRepresentation", "Body-FallBack"}


def body_item_kinds(model, product):
    """The leaf item types of the product's body representations (or of its box when that is all)."""
    shape = model.get(product.get_ref(6)) if product.get_ref(6) is not None else None
    reps = shape.get(2) if shape is not None and len(shape) > 2 else None
    kinds, boxes = set(), set()
    for ref in reps if isinstance(reps, list) else []:
        rep = model.get(ref) if isinstance(ref, int) else None
        if rep is None or len(rep) < 4:
            continue
        identifier = rep.get_string(1)
        target = kinds if identifier is None or identifier in BODY_IDENTIFIERS else boxes if identifier == "Box" else None
        if target is None:
            continue
        stack, seen = [rep], set()
        while stack:
            items = stack.pop().get(3)
            for item_id in items if isinstance(items, list) else []:
                item = model.get(item_id) if isinstance(item_id, int) else None
                if item is None:
                    continue
                if item.is_a() == "IfcMappedItem":
                    source = model.get(item.get_ref(0)) if item.get_ref(0) is not None else None
                    mapped = source.get_ref(1) if source is not None and len(source) > 1 else None
                    if mapped is not None and mapped not in seen and model.get(mapped) is not None:
                        seen.add(mapped)
                        stack.append(model.get(mapped))
                else:
                    target.add(item.is_a())
    return kinds or {f"{k} (Box only)" for k in boxes}


def is_product(model, entity):
    """An entity whose attribute 6 is an IfcProductDefinitionShape."""
    if entity is None or len(entity) < 7 or entity.get_ref(6) is None:
        return False
    shape = model.get(entity.get_ref(6))
    return shape is not None and shape.is_a() == "IfcProductDefinitionShape"


def ifcx_item_kinds(document):
    """Path of every classed node that carries USD geometry -> the kinds it carries."""
    attributes, children, inherits = collections.defaultdict(dict), collections.defaultdict(list), collections.defaultdict(list)
    for node in document.get("data") or []:
        path = node.get("path")
        attributes[path].update(node.get("attributes") or {})
        children[path] += [c for c in (node.get("children") or {}).values() if isinstance(c, str)]
        inherits[path] += [c for c in (node.get("inherits") or {}).values() if isinstance(c, str)]

    def hidden(path):
        visibility = attributes[path].get("usd::usdgeom::visibility")
        return isinstance(visibility, dict) and visibility.get("visibility") == "invisible"

    classed = {path for path, attrs in attributes.items() if "bsi::ifc::class" in attrs}
    out = {}
    for start in sorted(classed):
        kinds, stack, seen = set(), [start], {start}
        while stack:
            path = stack.pop()
            kinds |= {kind for key, kind in USD_KINDS.items() if key in attributes[path]}
            parts = [c for c in children[path] if c not in classed and not hidden(c)
                     and "bsi::ifc::spaceBoundary" not in attributes[c]] + inherits[path]
            for part in parts:
                if part not in seen:
                    seen.add(part)
                    stack.append(part)
        if kinds:
            out[start] = kinds
    return out


def survey_ifcx(path):
    import ostrel
    text = path.read_text(encoding="utf-8", errors="replace")
    model = ostrel.parse_auto(text)
    by_path = {model.global_id(i): i for i in model.all_ids()}
    kinds = {by_path[p]: k for p, k in ifcx_item_kinds(json.loads(text)).items() if p in by_path}
    ours = {i for i, mesh in model.batch_geometry(sorted(kinds)) if not mesh.is_empty}
    return {"products": len(kinds), "ours": len(ours), "theirs": None, "refused": "IfcOpenShell reads no IFCX",
            "kinds": kinds, "meshed": ours, "missing": [], "reasons": collections.Counter(), "model": model}


def peer_meshed(path):
    import ifcopenshell.geom
    try:
        model, _ = open_peer(path)
    except Exception as exc:  # a schema IfcOpenShell does not read, even rewritten
        return None, f"IfcOpenShell does not open it ({type(exc).__name__})"
    settings = ifcopenshell.geom.settings()
    settings.set("use-world-coords", True)
    settings.set("disable-opening-subtractions", True)
    meshed = set()
    with quiet_stdout():  # the iterator prints its own messages there
        iterator = ifcopenshell.geom.iterator(settings, model, 1)
        if iterator.initialize():
            while True:
                shape = iterator.get()
                if len(shape.geometry.faces):
                    meshed.add(shape.id)
                if not iterator.next():
                    break
    return meshed, None


def survey(path, peer):
    import ostrel
    if path.suffix.lower() == ".ifcx":
        return survey_ifcx(path)
    model = ostrel.parse(path.read_bytes().decode("utf-8", errors="replace"))
    products = [e for e in (model.get(i) for i in model.all_ids()) if is_product(model, e)]
    ours = {i for i, mesh in model.batch_geometry([p.id for p in products]) if not mesh.is_empty}
    kinds = {p.id: body_item_kinds(model, p) for p in products}
    theirs, refused = peer_meshed(path) if peer else (None, "no peer")
    missing = sorted(theirs - ours) if theirs is not None else []
    reasons = collections.Counter()
    for i in missing:
        found = {f"{d.item_type}: {d.reason}" for d in model.geometry_diagnostics(i)}
        reasons.update(found or {"no diagnostic"})
    return {"products": len(products), "ours": len(ours), "theirs": theirs, "refused": refused, "kinds": kinds,
            "meshed": ours, "missing": missing, "reasons": reasons, "model": model}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*", type=pathlib.Path)
    parser.add_argument("--no-peer", action="store_true", help="skip IfcOpenShell")
    parser.add_argument("--markdown", action="store_true", help="print the tables as Markdown")
    args = parser.parse_args()
    files = args.files or sorted(FIXTURES.glob("*.ifc")) + sorted(IFCX_FIXTURES.glob("*.ifcx"))
    if not files:
        sys.exit(f"no files given and no fixtures at {FIXTURES}")
    peer = not args.no_peer
    if peer:
        try:
            import ifcopenshell  # noqa: F401
        except ImportError:
            print("ifcopenshell is not installed: no peer figures")
            peer = False

    by_kind = collections.defaultdict(lambda: [0, 0])
    rows = []
    for path in files:
        result = survey(path, peer)
        for product, kinds in result["kinds"].items():
            for kind in kinds or {"(no body item)"}:
                by_kind[kind][1] += 1
                by_kind[kind][0] += product in result["meshed"]
        theirs = result["theirs"]
        rows.append((path.name, result["products"], result["ours"], len(theirs) if theirs is not None else None,
                     len(result["missing"]), result["refused"], result["reasons"]))

    bar = "|" if args.markdown else ""
    print(f"{bar}item kind{bar}products meshed / with the kind{bar}" if args.markdown else "item kind, products meshed / with the kind")
    if args.markdown:
        print("|---|---:|")
    for kind, (meshed, total) in sorted(by_kind.items(), key=lambda kv: (-kv[1][1], kv[0])):
        print(f"| `{kind}` | {meshed} / {total} |" if args.markdown else f"  {kind:48} {meshed:6} / {total}")
    print()
    header = ("file", "products", "ostrel", "IfcOpenShell", "IfcOpenShell only", "why")
    if args.markdown:
        print("| " + " | ".join(header) + " |")
        print("|---|---:|---:|---:|---:|---|")
    for name, products, ours, theirs, only_theirs, refused, reasons in rows:
        why = "; ".join(f"{n}x {r}" for r, n in reasons.most_common()) or (refused or "")
        cells = (f"`{name}`" if args.markdown else name, products, ours, "-" if theirs is None else theirs, only_theirs, why)
        print("| " + " | ".join(map(str, cells)) + " |" if args.markdown else "  ".join(map(str, cells)))


if __name__ == "__main__":
    main()
