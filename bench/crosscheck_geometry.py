#!/usr/bin/env python3
"""Geometry cross-check of ostrel against IfcOpenShell, product by product.

    python3 bench/crosscheck_geometry.py [FILE ...] [--out geometry_differences.txt] [--ostrel DIR] [--openings]

With no files, every file of ../shared/fixtures/step is checked. Both sides mesh every product in
world coordinates without subtracting openings (IfcOpenShell: its iterator, default tessellation,
use-world-coords, disable-opening-subtractions); with --openings both sides cut them (ostrel:
GeometrySettings(openings=True); IfcOpenShell: disable-opening-subtractions off, its default). For every product both mesh: the triangle area,
the enclosed volume when ostrel's mesh is closed (every edge used twice, once each way, after
welding vertices 0.1 mm apart), each within 1 %; and, over the file, the share of triangles whose
winding disagrees with their vertex normals. Products only one side meshes are listed both ways,
with what ostrel reports for those it does not mesh. Files whose schema identifier IfcOpenShell
refuses (IFC2X_FINAL, IFC4X3_RC3, IFC4X3_RC4, ...) are compared through a temporary copy whose
FILE_SCHEMA names the nearest schema it reads. --ostrel DIR imports ostrel from DIR (to measure
another build). Prints one table row per file; details go to --out. Needs ifcopenshell and numpy.
"""
import argparse
import collections
import contextlib
import os
import re
import sys
import tempfile
from pathlib import Path

FIXTURES = Path(__file__).resolve().parent.parent.parent / "shared" / "fixtures" / "step"
TOLERANCE = 0.01  # relative agreement of areas and volumes

# Schema identifiers IfcOpenShell does not read, and the schema it reads that is nearest.
NEAREST_SCHEMA = [(re.compile(r"^IFC2X(_FINAL|2.*)?$"), "IFC2X3"), (re.compile(r"^IFC4X[123].*$"), "IFC4X3_ADD2"),
                  (re.compile(r"^IFC4(_?ADD\d|_?TC\d).*$"), "IFC4")]


def nearest_schema(identifier):
    for pattern, schema in NEAREST_SCHEMA:
        if pattern.match(identifier.upper()) and identifier.upper() != schema:
            return schema
    return None


def open_peer(path):
    """IfcOpenShell's model of the file, through a copy with FILE_SCHEMA rewritten when needed.
    Returns (model, note); note names the rewrite, or is None."""
    import ifcopenshell
    try:
        return ifcopenshell.open(str(path)), None
    except Exception as exc:  # an unsupported schema identifier, usually
        first_error = exc
    text = Path(path).read_bytes()
    match = re.search(rb"FILE_SCHEMA\s*\(\s*\(\s*'([^']*)'", text)
    schema = nearest_schema(match.group(1).decode("ascii", "replace")) if match else None
    if not schema:
        raise first_error
    rewritten = text[:match.start(1)] + schema.encode() + text[match.end(1):]
    with tempfile.NamedTemporaryFile(suffix=".ifc", delete=False) as copy:
        copy.write(rewritten)
    try:
        return ifcopenshell.open(copy.name), f"FILE_SCHEMA {match.group(1).decode()} read as {schema}"
    finally:
        os.unlink(copy.name)


def peer_meshes(peer, openings=False):
    """{id: (vertices (n, 3), faces (m, 3), normals (n, 3))} from IfcOpenShell's iterator."""
    import ifcopenshell.geom
    import numpy as np
    settings = ifcopenshell.geom.settings()
    settings.set("use-world-coords", True)
    settings.set("disable-opening-subtractions", not openings)
    settings.set("weld-vertices", False)  # vertex normals per face, so that winding can be judged
    out = {}
    with quiet_stdout():  # the geometry kernel prints its own debugging text
        iterator = ifcopenshell.geom.iterator(settings, peer, 1)
        if iterator.initialize():
            while True:
                shape = iterator.get()
                g = shape.geometry
                v = np.asarray(g.verts, dtype=np.float64).reshape(-1, 3)
                f = np.asarray(g.faces, dtype=np.int64).reshape(-1, 3)
                n = np.asarray(g.normals, dtype=np.float64).reshape(-1, 3)
                if len(f):
                    out[shape.id] = (v, f, n)
                if not iterator.next():
                    break
    return out


@contextlib.contextmanager
def quiet_stdout():
    sys.stdout.flush()
    saved = os.dup(1)
    with open(os.devnull, "w") as null:
        os.dup2(null.fileno(), 1)
        try:
            yield
        finally:
            os.dup2(saved, 1)
            os.close(saved)


def our_meshes(model, openings=False):
    import numpy as np
    import ostrel
    if openings:
        model.geometry_settings = ostrel.GeometrySettings(openings=True)
    products = [i for i in model.all_ids() if (e := model.get(i)) is not None and len(e) >= 7 and e.get_ref(6) is not None]
    out = {}
    for i, mesh in model.batch_geometry(products):
        v = np.asarray(mesh.positions, dtype=np.float64).reshape(-1, 3)
        f = np.asarray(mesh.indices, dtype=np.int64).reshape(-1, 3)
        n = np.asarray(mesh.normals, dtype=np.float64).reshape(-1, 3)
        if len(f):
            out[i] = (v, f, n)
    return products, out


def area(v, f):
    import numpy as np
    return float(np.linalg.norm(np.cross(v[f[:, 1]] - v[f[:, 0]], v[f[:, 2]] - v[f[:, 0]]), axis=1).sum() / 2)


def volume(v, f):
    import numpy as np
    c = v.mean(axis=0)  # about the middle: far-away coordinates keep their digits
    a, b, d = v[f[:, 0]] - c, v[f[:, 1]] - c, v[f[:, 2]] - c
    return float(np.einsum("ij,ij->i", a, np.cross(b, d)).sum() / 6)


def closed(v, f, weld=1e-4):
    """Every edge, between vertices welded `weld` apart, used twice: once each way."""
    import numpy as np
    if not len(f):
        return False
    keys = np.round((v - v.min(axis=0)) / weld).astype(np.int64)
    _, ids = np.unique(keys, axis=0, return_inverse=True)
    ids = ids.reshape(-1)
    t = ids[f]
    t = t[(t[:, 0] != t[:, 1]) & (t[:, 1] != t[:, 2]) & (t[:, 2] != t[:, 0])]
    edges = collections.Counter()
    for a, b in np.concatenate([t[:, [0, 1]], t[:, [1, 2]], t[:, [2, 0]]]).tolist():
        edges[(a, b)] += 1
    return all(edges.get((b, a), 0) == count for (a, b), count in edges.items())


def wrong_facing(v, f, n):
    """Triangles (of those with an area) whose winding disagrees with their vertex normals."""
    import numpy as np
    if len(n) != len(v) or not len(f):
        return 0, 0
    normal = np.cross(v[f[:, 1]] - v[f[:, 0]], v[f[:, 2]] - v[f[:, 0]])
    length = np.linalg.norm(normal, axis=1)
    scale = np.linalg.norm(v.max(axis=0) - v.min(axis=0)) or 1.0
    solid = length > 1e-12 * scale * scale
    side = np.einsum("ij,ij->i", normal, n[f[:, 0]] + n[f[:, 1]] + n[f[:, 2]])
    return int(((side <= 0) & solid).sum()), int(solid.sum())


def relative(a, b):
    return abs(a - b) / max(abs(a), abs(b), 1e-12)


class FileResult:
    def __init__(self, name):
        self.name = name
        self.note = None
        self.compared = self.area_agree = self.volumes = self.volume_agree = 0
        self.wrong = self.triangles = self.peer_wrong = self.peer_triangles = 0
        self.only_ostrel, self.only_peer = [], []
        self.lines = []
        self.failed = None

    def row(self):
        if self.failed:
            return f"| {self.name} | IfcOpenShell cannot read it: {self.failed} |"
        share = f"{100 * self.wrong / self.triangles:.2f} %" if self.triangles else "-"
        peer_share = f"{100 * self.peer_wrong / self.peer_triangles:.2f} %" if self.peer_triangles else "-"
        return (f"| {self.name}{' *' if self.note else ''} | {self.compared} | {self.area_agree}/{self.compared} | "
                f"{self.volume_agree}/{self.volumes} | {share} | {peer_share} | {len(self.only_ostrel)} | {len(self.only_peer)} |")


HEADER = ("| file | compared | area within 1 % | volume within 1 % (closed) | wrong-facing ostrel | wrong-facing IfcOpenShell "
          "| only ostrel | only IfcOpenShell |\n|---|---|---|---|---|---|---|---|")


def compare(model, peer, result, openings=False):
    """Fills result for one model pair."""
    products, ours = our_meshes(model, openings)
    theirs = peer_meshes(peer, openings)
    def kind(i):
        # An IFCX model's elements, or a record the peer dropped, are not in the peer's file.
        try:
            return peer.by_id(i).is_a()
        except RuntimeError:
            entity = model.get(i)
            return entity.ifc_type if entity is not None else "?"

    kinds = {i: kind(i) for i in set(ours) | set(theirs)}
    for i in sorted(set(ours) & set(theirs)):
        (v, f, n), (pv, pf, pn) = ours[i], theirs[i]

        def agrees(measure, ours_value, theirs_value):
            if relative(ours_value, theirs_value) <= TOLERANCE:
                return 1
            change = 100 * (ours_value - theirs_value) / theirs_value if theirs_value else float("inf")
            result.lines.append(f"{measure} #{i} {kinds[i]}: ostrel {ours_value:.6g} vs IfcOpenShell {theirs_value:.6g} "
                                f"({change:+.2f} %)")
            return 0

        result.compared += 1
        result.area_agree += agrees("area", area(v, f), area(pv, pf))
        if closed(v, f):
            result.volumes += 1
            result.volume_agree += agrees("volume", volume(v, f), volume(pv, pf))
        w, t = wrong_facing(v, f, n)
        result.wrong += w
        result.triangles += t
        pw, pt = wrong_facing(pv, pf, pn)
        result.peer_wrong += pw
        result.peer_triangles += pt
        if w:
            result.lines.append(f"wrong-facing #{i} {kinds[i]}: {w} of {t} triangles")
    diagnostics = getattr(model, "geometry_diagnostics", None)
    for i in sorted(set(theirs) - set(ours)):
        reasons = sorted({f"{d.item_type}: {d.reason}" for d in diagnostics(i)}) if diagnostics else []
        result.only_peer.append(i)
        result.lines.append(f"only IfcOpenShell #{i} {kinds[i]}" + (f" ({'; '.join(reasons)})" if reasons else ""))
    for i in sorted(set(ours) - set(theirs)):
        result.only_ostrel.append(i)
        result.lines.append(f"only ostrel #{i} {kinds[i]}")


def check(path, openings=False):
    import ostrel
    result = FileResult(Path(path).name)
    try:
        peer, result.note = open_peer(path)
    except Exception as exc:
        result.failed = str(exc)[:80]
        return result
    if result.note:
        result.lines.append(result.note)
    compare(ostrel.from_file(str(path)), peer, result, openings)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("files", nargs="*")
    parser.add_argument("--out", default="geometry_differences.txt")
    parser.add_argument("--ostrel", help="import ostrel from this folder")
    parser.add_argument("--openings", action="store_true", help="cut openings on both sides")
    args = parser.parse_args()
    if args.ostrel:
        sys.path.insert(0, args.ostrel)
    try:
        import ifcopenshell.geom  # noqa: F401
        import numpy  # noqa: F401
    except ImportError as exc:
        sys.exit(f"{exc}: pip install ifcopenshell numpy")
    files = [Path(f) for f in args.files] or sorted(FIXTURES.glob("*.ifc"))
    if not files:
        sys.exit(f"no files given and no fixtures at {FIXTURES}")
    print(HEADER)
    with open(args.out, "w", encoding="utf-8") as out:
        for path in files:
            result = check(path, args.openings)
            print(result.row())
            sys.stdout.flush()
            out.write(f"# {result.name}\n")
            out.writelines(line + "\n" for line in result.lines)
    print("* compared through a copy with FILE_SCHEMA rewritten to a schema IfcOpenShell reads")
    print(f"differences written to {args.out}")


if __name__ == "__main__":
    main()
