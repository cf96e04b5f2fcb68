"""The ``ostrel`` command: look into IFC files and convert them.

Exit status: 0 on success, 1 when a file cannot be read or written (or ``check`` finds
problems), 2 for a wrong command line, 130 when interrupted. Messages go to standard error,
results to standard output; ``--json`` prints results as JSON.
"""
from __future__ import annotations

import argparse
import json
import os
import sys
import threading
import time
import warnings
from typing import Callable, List, Optional, Sequence

import ostrel
from ostrel._elements import DEFAULT_EXCLUDED_TYPES, placements, type_and_name, walk_tree
from ostrel._progress import progress_bar

_PROG = "ostrel"


class CommandError(Exception):
    """A failure to report as one line on standard error."""


def _version() -> str:
    return getattr(ostrel, "__version__", "unknown")


def _load(path: str, show_progress: bool, warnings_out: Optional[List[str]] = None):
    """The model of a file; while it is read, a bar shows the time spent. Warnings of the reader
    go to ``warnings_out`` when given, else to standard error as one line each."""
    if os.path.isdir(path):
        raise CommandError(f"{path}: is a directory, not an IFC file")
    result: dict = {}

    def read():
        try:
            result["model"] = ostrel.from_file(path)
        except BaseException as error:  # handed to the calling thread
            result["error"] = error

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        if not show_progress:
            read()
        else:
            worker = threading.Thread(target=read, daemon=True)
            started = time.monotonic()
            with progress_bar(True, desc=f"reading {os.path.basename(path)}", unit="s") as bar:
                worker.start()
                while worker.is_alive():
                    worker.join(0.1)
                    elapsed = int(time.monotonic() - started)
                    if elapsed > getattr(bar, "n", elapsed):
                        bar.update(elapsed - bar.n)
    messages = [str(w.message) for w in caught]
    if warnings_out is not None:
        warnings_out.extend(messages)
    else:
        for message in messages:
            print(f"{_PROG}: warning: {path}: {message}", file=sys.stderr)
    if "error" in result:
        error = result["error"]
        if isinstance(error, (OSError, ValueError)):
            raise CommandError(f"{path}: {getattr(error, 'strerror', None) or error}") from error
        raise error
    return result["model"]


def _print_json(value) -> None:
    json.dump(value, sys.stdout, ensure_ascii=False, indent=2, default=str)
    sys.stdout.write("\n")


def _type_counts(model, ids: Sequence[int], tree) -> dict:
    counts: dict = {}
    for element_id in ids:
        place = tree.get(element_id)
        name = place.ifc_type if place else str(model.get(element_id)).split(" ", 1)[-1]
        counts[name] = counts.get(name, 0) + 1
    return dict(sorted(counts.items(), key=lambda item: (-item[1], item[0])))


# info ------------------------------------------------------------------------------------------

def cmd_info(args) -> int:
    model = _load(args.file, args.progress)
    tree = placements(model)
    elements = model.all_elements()
    metadata = model.metadata
    info = {
        "file": args.file,
        "schema": model.schema_version,
        "application": metadata.originating_system,
        "preprocessor": metadata.preprocessor_version,
        "author": metadata.author,
        "organization": metadata.organization,
        "timestamp": metadata.timestamp,
        "unit_scale": model.unit_scale,
        "geometry_origin": list(getattr(model, "geometry_origin", (0.0, 0.0, 0.0))),
        "entities": model.entity_count,
        "elements": len(elements),
        "element_types": _type_counts(model, elements, tree),
        "storeys": [{"id": s.id, "name": s.name, "elevation": s.elevation, "elements": s.element_count}
                    for s in model.storeys()],
    }
    if args.json:
        _print_json(info)
        return 0
    lines = [("file", info["file"]), ("schema", info["schema"]), ("application", info["application"] or "-")]
    lines += [(key, info[key]) for key in ("author", "organization", "timestamp") if info[key]]
    lines.append(("units", f"1 length unit = {model.unit_scale:g} m"))
    if any(info["geometry_origin"]):
        lines.append(("origin", "({:.3f}, {:.3f}, {:.3f}) m".format(*info["geometry_origin"])))
    lines += [("entities", info["entities"]), ("elements", info["elements"])]
    for label, value in lines:
        print(f"{label + ':':<14}{value}")
    for name, count in info["element_types"].items():
        print(f"  {count:>7}  {name}")
    if info["storeys"]:
        print(f"{'storeys:':<14}{len(info['storeys'])}")
        for storey in info["storeys"]:
            print(f"  {storey['elevation']:>9.2f}  {storey['name']}  ({storey['elements']} elements) #{storey['id']}")
    return 0


# tree ------------------------------------------------------------------------------------------

def _node_json(node, tree) -> dict:
    # Iterative, so that a deep tree cannot exhaust the interpreter's stack.
    root: dict = {}
    stack = [(node, root)]
    while stack:
        current, out = stack.pop()
        place = tree[current.id]
        out.update(id=current.id, node_type=current.node_type, ifc_type=place.ifc_type, name=place.name,
                   elevation=current.elevation, children=[])
        for child in current.children:
            child_out: dict = {}
            out["children"].append(child_out)
            stack.append((child, child_out))
    return root


def cmd_tree(args) -> int:
    model = _load(args.file, args.progress)
    root = model.spatial_tree()
    tree = placements(model)
    if args.json:
        _print_json(_node_json(root, tree) if root is not None else None)
        return 0
    if root is None:
        print("(no spatial tree)")
        return 0
    for node, _, depth in walk_tree(model):
        if args.max_depth is not None and depth > args.max_depth:
            continue
        if node.node_type == "Element" and not args.elements:
            continue
        place = tree[node.id]
        label = f"{'  ' * depth}{node.node_type} '{place.name}' ({place.ifc_type}) #{node.id}"
        if node.elevation is not None:
            label += f" at {node.elevation:g}"
        if node.node_type != "Element" and not args.elements:
            label += f" [{node.element_count()} elements]"
        print(label)
    return 0


# psets -----------------------------------------------------------------------------------------

def _element_id(model, text: str) -> int:
    """An element by instance number (12 or #12) or by GlobalId."""
    digits = text[1:] if text.startswith("#") else text
    if digits.isdigit():
        element_id = int(digits)
        if element_id not in model:
            raise CommandError(f"no entity #{element_id} in the file")
        return element_id
    for element_id in model.all_ids():
        if model.global_id(element_id) == text:
            return element_id
    raise CommandError(f"no entity with id or GlobalId {text!r} in the file")


def cmd_psets(args) -> int:
    model = _load(args.file, args.progress)
    element_id = _element_id(model, args.id)
    ifc_type, name = type_and_name(model, element_id)
    result = {"id": element_id, "global_id": model.global_id(element_id), "ifc_type": ifc_type, "name": name,
              "property_sets": model.get_psets(element_id, psets_only=True),
              "quantity_sets": model.get_psets(element_id, qtos_only=True)}
    if args.json:
        _print_json(result)
        return 0
    print(f"#{element_id} {ifc_type} '{name or ''}' {result['global_id'] or ''}".rstrip())
    for sets in (result["property_sets"], result["quantity_sets"]):
        for set_name, values in sets.items():
            print(f"{set_name} (#{values.get('id')})")
            for key, value in values.items():
                if key != "id":
                    print(f"  {key}: {_value_text(value)}")
    if not result["property_sets"] and not result["quantity_sets"]:
        print("(no property sets or quantities)")
    return 0


def _value_text(value) -> str:
    if isinstance(value, str):
        return value
    return json.dumps(value, ensure_ascii=False, default=str)


# check -----------------------------------------------------------------------------------------

# Elements whose shapes are drawings (curves, texts), never solids.
_DRAWINGS = {"IFCANNOTATION", "IFCGRID"}


def check_report(model, path: str, show_progress: bool, reader_warnings: Sequence[str] = ()) -> dict:
    """What a file holds that a reader passes over: the reader's warnings, what the model reports
    about itself, and the elements with a shape that gives no mesh."""
    findings: List[dict] = [{"kind": "warning", "message": message} for message in reader_warnings]
    file_diagnostics = getattr(model, "diagnostics", None)
    if callable(file_diagnostics):
        diagnostics = file_diagnostics()
        findings.extend(diagnostics if isinstance(diagnostics, list) else [{"diagnostics": diagnostics}])
    elif os.path.isfile(path):
        with open(path, "rb") as handle:
            handle.seek(max(0, os.path.getsize(path) - 256))
            tail = handle.read()
        if not tail.lstrip().startswith(b"{") and b"END-ISO-10303-21" not in tail.upper() \
                and not path.lower().endswith(".ifcx"):
            findings.append({"kind": "truncated", "message": "the file does not end with END-ISO-10303-21;"})
    tree = placements(model)
    with_meshes = _classed_nodes_with_geometry(model)
    shaped = [i for i, p in tree.items()
              if p.node_type == "Element" and p.ifc_type.upper() not in _DRAWINGS and (_has_shape(model, i) or i in with_meshes)]
    meshed = set()
    with progress_bar(show_progress, total=len(shaped), desc="meshing", unit="el") as bar:
        for start in range(0, len(shaped), 256):
            chunk = shaped[start:start + 256]
            meshed.update(i for i, _ in model.batch_geometry(chunk))
            bar.update(len(chunk))
    for element_id in shaped:
        if element_id not in meshed:
            findings.append(_mesh_finding(model, "not_meshed", element_id, tree[element_id].ifc_type))
    # Meshed elements that lost some of their items; the summary tells cheaply whether any did.
    summary = getattr(model, "geometry_summary", None)
    if callable(summary) and meshed and summary(sorted(meshed)):
        for element_id in shaped:
            if element_id in meshed:
                finding = _mesh_finding(model, "partly_meshed", element_id, tree[element_id].ifc_type)
                if finding.get("items"):
                    findings.append(finding)
    return {"file": path, "schema": model.schema_version, "entities": model.entity_count,
            "elements": sum(1 for p in tree.values() if p.node_type == "Element"),
            "meshed": len(meshed), "findings": findings}


def _classed_nodes_with_geometry(model) -> set:
    """Nodes of the spatial tree with a type and geometry: for IFCX, the elements whose own
    node or parts carry a mesh."""
    root = model.spatial_tree()
    found, stack = set(), [root] if root is not None else []
    while stack:
        node = stack.pop()
        if node.has_geometry and node.entity_type:
            found.add(node.id)
        stack.extend(node.children)
    return found


def _has_shape(model, element_id: int) -> bool:
    entity = model.get(element_id)
    return entity is not None and isinstance(entity.get(6), int)


def _mesh_finding(model, kind: str, element_id: int, ifc_type: str) -> dict:
    """A finding about an element's mesh: "message" tells in a line what was left out and why
    ("IfcCsgSolid: unsupported item type"), "items" lists each item with its id."""
    explain = getattr(model, "geometry_diagnostics", None)
    diagnostics = explain(element_id) if callable(explain) else []
    items = [{"item": d.item, "item_type": _type_name(model, d.item, d.item_type), "reason": d.reason}
             for d in diagnostics]
    reasons = list(dict.fromkeys(f"{i['item_type']}: {i['reason']}" if i["item"] is not None else i["reason"]
                                 for i in items))
    message = "; ".join(reasons) if reasons else "its shape gives no mesh (item kinds not supported or broken)"
    return {"kind": kind, "id": element_id, "ifc_type": ifc_type, "message": message, "items": items}


def _type_name(model, item, written: str) -> str:
    """An item's type as the schema spells it (IfcCsgSolid), where the diagnostic has the file's
    spelling (IFCCSGSOLID)."""
    if item is None or not written.isupper():
        return written
    try:
        return model[item].is_a()
    except (KeyError, IndexError, AttributeError, TypeError):
        return written


def cmd_check(args) -> int:
    reader_warnings: List[str] = []
    model = _load(args.file, args.progress, reader_warnings)
    report = check_report(model, args.file, args.progress, reader_warnings)
    if args.json:
        _print_json(report)
        return 1 if report["findings"] else 0
    print(f"{report['file']}: {report['schema']}, {report['entities']} entities, {report['elements']} elements, "
          f"{report['meshed']} meshed")
    # Findings of one kind, type and message are told once, with a few of their ids.
    groups: dict = {}
    for finding in report["findings"]:
        key = (finding.get("kind", "note"), finding.get("ifc_type", ""), finding.get("message", str(finding)))
        groups.setdefault(key, []).append(finding.get("id"))
    for (kind, ifc_type, message), ids in groups.items():
        known = [f"#{i}" for i in ids if i is not None]
        where = f"{len(ids)} {ifc_type}: " if ifc_type else ""
        sample = f" ({', '.join(known[:5])}{', ...' if len(known) > 5 else ''})" if known else ""
        print(f"  {kind}: {where}{message}{sample}")
    if not report["findings"]:
        print("  no problems found")
    return 1 if report["findings"] else 0


# export and preview ----------------------------------------------------------------------------

EXPORT_FORMATS = {".glb": "glTF (binary)", ".gltf": "glTF (JSON + .bin)", ".obj": "OBJ + MTL",
                  ".json": "lighting JSON", "folder": "Parquet tables"}


def export_format(out: str) -> str:
    extension = os.path.splitext(out)[1].lower()
    if extension in EXPORT_FORMATS:
        return extension
    if os.path.isdir(out) or out.endswith(("/", os.sep)) or not extension:
        return "folder"
    raise CommandError(f"{out}: unknown export format {extension!r} (use .glb, .gltf, .obj, .json or a folder)")


def cmd_export(args) -> int:
    kind = export_format(args.out)
    model = _load(args.file, args.progress)
    excluded = tuple(t for t in DEFAULT_EXCLUDED_TYPES if t not in set(args.include or ()))
    try:
        if kind in (".glb", ".gltf"):
            from ostrel.gltf import write_gltf
            summary = write_gltf(model, args.out, excluded=excluded, progress=args.progress)
        elif kind == ".obj":
            from ostrel.obj import write_obj
            summary = write_obj(model, args.out, excluded=excluded, progress=args.progress)
        elif kind == ".json":
            with open(args.out, "w", encoding="utf-8") as out:
                out.write(model.lighting_json())
            summary = {"fixtures": model.extract_lighting().total_fixtures}
        else:
            from ostrel.tables import write_parquet
            summary = write_parquet(model, args.out, file=os.path.basename(args.file), progress=args.progress)
    except OSError as error:
        raise CommandError(f"{args.out}: {error.strerror or error}") from error
    result = {"file": args.file, "out": args.out, "format": EXPORT_FORMATS[kind], **summary}
    if args.json:
        _print_json(result)
    else:
        print(f"{args.out}: {result['format']}, " + ", ".join(f"{v} {k}" for k, v in summary.items()))
    return 0


def cmd_preview(args) -> int:
    if not args.out.lower().endswith(".png"):
        raise CommandError(f"{args.out}: the preview is a PNG picture, name it .png")
    from ostrel.preview import write_preview
    model = _load(args.file, args.progress)
    try:
        summary = write_preview(model, args.out, width=args.width, height=args.height, view=args.view,
                                progress=args.progress)
    except OSError as error:
        raise CommandError(f"{args.out}: {error.strerror or error}") from error
    if args.json:
        _print_json({"file": args.file, "out": args.out, **summary})
    else:
        print(f"{args.out}: {args.width}x{args.height}, {summary['elements']} elements, "
              f"{summary['triangles']} triangles")
    return 0


# dataset ---------------------------------------------------------------------------------------

def cmd_dataset(args) -> int:
    from ostrel.dataset import build_dataset, find_sources

    sources = find_sources(args.sources)
    if not sources:
        raise CommandError("no .ifc or .ifcx files found in " + " ".join(args.sources))
    client = None
    if args.scheduler:
        try:
            from dask.distributed import Client
        except ImportError as error:
            raise CommandError("the dataset needs dask.distributed: pip install 'ostrel[analytics]'") from error
        client = Client(args.scheduler)
    try:
        summary = build_dataset(sources, args.out, client=client, workers=args.workers, progress=args.progress)
    finally:
        if client is not None:
            client.close()
    if args.json:
        _print_json(summary)
    else:
        print(f"{args.out}: {summary['files']} files read, {summary['errors']} failed; "
              + ", ".join(f"{v} {k}" for k, v in summary["rows"].items()))
    return 0


# the command line ------------------------------------------------------------------------------

def build_parser() -> argparse.ArgumentParser:
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("--json", action="store_true", help="print the result as JSON")
    shown = common.add_mutually_exclusive_group()
    shown.add_argument("-q", "--quiet", action="store_true", help="no progress bars")
    shown.add_argument("--progress", action="store_true", default=None,
                       help="progress bars even when standard error is not a terminal")

    parser = argparse.ArgumentParser(
        prog=_PROG, description="Read IFC files (STEP .ifc and IFCX .ifcx): look into them, check them, "
                                "convert them to glTF, OBJ, Parquet tables or a picture.",
        epilog="Progress bars need tqdm (pip install 'ostrel[cli]'); exports need numpy, tables and datasets "
               "pyarrow and dask (pip install 'ostrel[analytics]').")
    parser.add_argument("--version", action="version", version=f"%(prog)s {_version()}")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)

    def command(name: str, handler: Callable, help_text: str):
        sub = commands.add_parser(name, parents=[common], help=help_text, description=help_text)
        sub.set_defaults(handler=handler)
        return sub

    sub = command("info", cmd_info, "schema, application, units, counts of entities and elements, storeys")
    sub.add_argument("file")
    sub = command("tree", cmd_tree, "the spatial tree: project, site, building, storeys, spaces")
    sub.add_argument("file")
    sub.add_argument("--elements", action="store_true", help="list the elements too")
    sub.add_argument("--max-depth", type=int, metavar="N", help="stop below this depth (0 is the root)")
    sub = command("psets", cmd_psets, "property sets and quantities of one element")
    sub.add_argument("file")
    sub.add_argument("id", help="instance number (12 or #12) or GlobalId")
    sub = command("check", cmd_check, "problems of a file: what the reader passes over, elements not meshed "
                                      "(exit status 1 when there are any)")
    sub.add_argument("file")
    sub = command("export", cmd_export, "convert: OUT's extension chooses the format: .glb/.gltf (glTF 2.0), "
                                        ".obj (with .mtl), .json (lighting), a folder (Parquet tables)")
    sub.add_argument("file")
    sub.add_argument("out")
    sub.add_argument("--include", action="append", choices=DEFAULT_EXCLUDED_TYPES, metavar="TYPE",
                     help="also mesh this type, left out by default: " + ", ".join(DEFAULT_EXCLUDED_TYPES))
    sub = command("preview", cmd_preview, "a PNG picture of the model's meshes in their colours")
    sub.add_argument("file")
    sub.add_argument("out", help="the picture to write (.png)")
    sub.add_argument("--width", type=_positive_size, default=1024)
    sub.add_argument("--height", type=_positive_size, default=768)
    sub.add_argument("--view", choices=("iso", "top", "front", "side"), default="iso",
                     help="axonometric from the south-west (iso), or orthographic from above, the south or the east")
    sub = command("dataset", cmd_dataset, "many files to one Parquet dataset, a file per task on Dask "
                                          "(local processes, or a cluster with --scheduler)")
    sub.add_argument("sources", nargs="+", help="IFC files, or folders searched for .ifc and .ifcx files")
    sub.add_argument("out", help="the dataset folder")
    sub.add_argument("--workers", type=_positive_size, help="local worker processes (default: one per core)")
    sub.add_argument("--scheduler", metavar="ADDRESS", help="run on this Dask scheduler (tcp://host:8786)")
    return parser


def _positive_size(text: str) -> int:
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a whole number: {text!r}") from None
    if not 1 <= value <= 16384:
        raise argparse.ArgumentTypeError(f"must be between 1 and 16384: {value}")
    return value


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = build_parser()
    args = parser.parse_args(argv)
    if args.quiet:
        args.progress = False
    elif args.progress is None:
        args.progress = sys.stderr.isatty()
    try:
        return args.handler(args)
    except CommandError as error:
        print(f"{_PROG}: error: {error}", file=sys.stderr)
        return 1
    except ImportError as error:
        print(f"{_PROG}: error: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print(f"{_PROG}: interrupted", file=sys.stderr)
        return 130
    except BrokenPipeError:
        # The reader of our output went away (ostrel tree x.ifc | head): not an error of ours.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 0


if __name__ == "__main__":
    sys.exit(main())
