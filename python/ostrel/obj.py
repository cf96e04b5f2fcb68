"""Wavefront OBJ export with its MTL material library: the same content as the glTF export.

One object (``o``) per element, named ``<name or GlobalId> #<id>``; a material (``usemtl``)
per distinct colour, described in ``<name>.mtl`` beside the ``.obj`` (``Kd`` the display colour,
``d`` its opacity). Metres, Y up like glTF: a model point (x, y, z) is written (x, z, -y).
Vertices are relative to the model's geometry origin, which a comment at the top gives in IFC
axes; 1-based indices, with vertex normals.
"""
from __future__ import annotations

import io
import os
from typing import Dict, Sequence, Tuple

from ostrel._elements import DEFAULT_EXCLUDED_TYPES
from ostrel._progress import progress_bar
from ostrel._scene import Scene, collect_scene, numpy
from ostrel.gltf import y_up


def write_obj(model, path, excluded: Sequence[str] = DEFAULT_EXCLUDED_TYPES, progress: bool = False) -> Dict[str, int]:
    """Write ``path`` (.obj) and its material library (same name, .mtl). Returns the counts of
    elements, triangles and materials."""
    return write_scene_obj(collect_scene(model, excluded=excluded, progress=progress), path, progress=progress)


def _object_name(text: str) -> str:
    # OBJ names end at the line; whitespace inside is allowed by most readers but not all.
    return "_".join(text.split()) or "unnamed"


def write_scene_obj(scene: Scene, path, progress: bool = False) -> Dict[str, int]:
    np = numpy()
    path = os.fspath(path)
    mtl_name = os.path.splitext(os.path.basename(path))[0] + ".mtl"
    materials: Dict[Tuple[float, ...], str] = {}
    body = io.StringIO()
    body.write("# ostrel OBJ export: metres, Y up (IFC z is OBJ y, IFC y is OBJ -z)\n")
    body.write("# geometry origin (IFC x y z, metres): {!r} {!r} {!r}\n".format(*scene.origin))
    body.write(f"mtllib {mtl_name}\n")
    first_vertex = 1
    with progress_bar(progress, total=len(scene.elements), desc="writing", unit="el") as bar:
        for element in scene.elements:
            local = y_up(np, element.positions).astype(np.float32)
            normals = y_up(np, element.normals).astype(np.float32)
            body.write(f"o {_object_name(element.name or element.global_id or '')}_#{element.id}\n")
            np.savetxt(body, local, fmt="v %.9g %.9g %.9g")
            np.savetxt(body, normals, fmt="vn %.7g %.7g %.7g")
            faces = element.indices.astype(np.int64) + first_vertex
            for part in element.parts:
                key = tuple(round(c, 6) for c in part.colour)
                if key not in materials:
                    materials[key] = "m{}_{}".format(len(materials), _object_name(part.style or "colour"))
                body.write(f"usemtl {materials[key]}\n")
                chunk = faces[part.first_triangle:part.first_triangle + part.triangle_count]
                np.savetxt(body, np.repeat(chunk, 2, axis=1), fmt="f %d//%d %d//%d %d//%d")
            first_vertex += len(local)
            bar.update()
    with open(path, "w", encoding="utf-8") as out:
        out.write(body.getvalue())
    with open(os.path.join(os.path.dirname(path), mtl_name), "w", encoding="utf-8") as out:
        for (red, green, blue, alpha), name in materials.items():
            out.write(f"newmtl {name}\nKa 0 0 0\nKd {red:.6g} {green:.6g} {blue:.6g}\nKs 0 0 0\n"
                      f"d {alpha:.6g}\nTr {1 - alpha:.6g}\nillum 1\n\n")
    return {"elements": len(scene.elements), "triangles": scene.triangle_count, "materials": len(materials)}
