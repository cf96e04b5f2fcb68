"""glTF 2.0 export of a model's meshes: ``.glb`` (one binary file) or ``.gltf`` (JSON with its
buffer in a ``.bin`` file beside it).

Layout: one scene with one root node named after the file; under it one node per element with
one mesh, named after the element (else its GlobalId), with ``extras`` = ``{"id", "global_id",
"ifc_type", "name", "storey"}``. One material per distinct colour (the element's look from
``IfcModel.get_appearance``), ``doubleSided``, ``alphaMode`` BLEND when it is see-through.

Axes and units: metres. IFC is Z-up, glTF Y-up: a point (x, y, z) of the model is written as
(x, z, -y), a rotation about the X axis that keeps handedness and triangle winding.

Far from the origin: vertices are stored as 32-bit floats relative to the model's geometry
origin (``IfcModel.geometry_origin`` where the model has one, else (0, 0, 0)); the origin itself
goes, converted to Y-up, into the root node's ``translation`` (a JSON number, so exact in double
precision) and, in IFC axes, into the root node's ``extras["geometry_origin"]``. World
coordinates are root translation + vertex.
"""
from __future__ import annotations

import json
import os
import struct
from typing import Dict, List, Sequence, Tuple

from ostrel._elements import DEFAULT_EXCLUDED_TYPES
from ostrel._progress import progress_bar
from ostrel._scene import Scene, collect_scene, numpy

_ARRAY_BUFFER = 34962
_ELEMENT_ARRAY_BUFFER = 34963
_FLOAT = 5126
_UNSIGNED_INT = 5125


def write_gltf(model, path, excluded: Sequence[str] = DEFAULT_EXCLUDED_TYPES, progress: bool = False) -> Dict[str, int]:
    """Write the model's meshes to ``path``: binary glTF for a ``.glb`` name, JSON glTF (plus
    a ``.bin`` beside it) otherwise. Returns the counts of elements, triangles and materials."""
    scene = collect_scene(model, excluded=excluded, progress=progress)
    return write_scene_gltf(scene, path, title=os.path.basename(str(path)), progress=progress)


def write_scene_gltf(scene: Scene, path, title: str = "model", progress: bool = False) -> Dict[str, int]:
    path = os.fspath(path)
    binary = path.lower().endswith(".glb")
    bin_name = os.path.splitext(os.path.basename(path))[0] + ".bin"
    document, blob = gltf_document(scene, title, progress=progress)
    if blob:
        document["buffers"] = [{"byteLength": len(blob)} if binary else {"byteLength": len(blob), "uri": bin_name}]
    if binary:
        with open(path, "wb") as out:
            out.write(glb_bytes(document, blob))
    else:
        with open(path, "w", encoding="utf-8") as out:
            json.dump(document, out, ensure_ascii=False)
        if blob:
            with open(os.path.join(os.path.dirname(path), bin_name), "wb") as out:
                out.write(blob)
    return {"elements": len(scene.elements), "triangles": scene.triangle_count,
            "materials": len(document.get("materials", []))}


def y_up(np, xyz):
    """IFC axes (Z up) to glTF axes (Y up): (x, y, z) -> (x, z, -y)."""
    return np.stack([xyz[:, 0], xyz[:, 2], 0.0 - xyz[:, 1]], axis=1)  # 0.0 - y: no negative zeros


def srgb_to_linear(value: float) -> float:
    """glTF colour factors are linear; IFC colours are display (sRGB) values."""
    return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4


def gltf_document(scene: Scene, title: str, progress: bool = False) -> Tuple[dict, bytes]:
    """The glTF JSON (without its buffer entry) and the binary buffer of a scene."""
    np = numpy()
    positions: List[bytes] = []
    normals: List[bytes] = []
    indices: List[bytes] = []
    sizes = [0, 0, 0]  # bytes written to each view
    accessors: List[dict] = []
    meshes: List[dict] = []
    nodes: List[dict] = [{"name": title}]
    materials: List[dict] = []
    material_of: Dict[Tuple[float, ...], int] = {}

    with progress_bar(progress, total=len(scene.elements), desc="writing", unit="el") as bar:
        for element in scene.elements:
            local = y_up(np, element.positions).astype(np.float32)
            normal = y_up(np, element.normals).astype(np.float32)
            tris = np.ascontiguousarray(element.indices, dtype=np.uint32)
            position_accessor = len(accessors)
            accessors.append({"bufferView": 0, "byteOffset": sizes[0], "componentType": _FLOAT, "count": len(local),
                              "type": "VEC3", "min": local.min(axis=0).tolist(), "max": local.max(axis=0).tolist()})
            accessors.append({"bufferView": 1, "byteOffset": sizes[1], "componentType": _FLOAT, "count": len(normal),
                              "type": "VEC3"})
            positions.append(local.tobytes())
            normals.append(normal.tobytes())
            sizes[0] += local.nbytes
            sizes[1] += normal.nbytes
            primitives = []
            for part in element.parts:
                part_indices = tris[part.first_triangle:part.first_triangle + part.triangle_count]
                if not len(part_indices):
                    continue
                key = tuple(round(c, 6) for c in part.colour)
                if key not in material_of:
                    material_of[key] = len(materials)
                    materials.append(_material(key, part.style))
                primitives.append({"attributes": {"POSITION": position_accessor, "NORMAL": position_accessor + 1},
                                   "indices": len(accessors), "material": material_of[key], "mode": 4})
                accessors.append({"bufferView": 2, "byteOffset": sizes[2], "componentType": _UNSIGNED_INT,
                                  "count": part_indices.size, "type": "SCALAR"})
                indices.append(part_indices.tobytes())
                sizes[2] += part_indices.nbytes
            nodes.append({"name": element.name or element.global_id or f"#{element.id}", "mesh": len(meshes),
                          "extras": {"id": element.id, "global_id": element.global_id, "ifc_type": element.ifc_type,
                                     "name": element.name, "storey": element.storey}})
            meshes.append({"name": f"#{element.id}", "primitives": primitives})
            bar.update()

    root = nodes[0]
    root["extras"] = {"geometry_origin": list(scene.origin), "up_axis": "Y (IFC Z)", "units": "metres"}
    if any(scene.origin):
        root["translation"] = y_up(np, np.asarray([scene.origin], dtype=np.float64))[0].tolist()
    if len(nodes) > 1:
        root["children"] = list(range(1, len(nodes)))
    document = {
        "asset": {"version": "2.0", "generator": "ostrel"},
        "scene": 0,
        "scenes": [{"name": title, "nodes": [0]}],
        "nodes": nodes,
    }
    if meshes:
        document.update(meshes=meshes, materials=materials, accessors=accessors, bufferViews=[
            {"buffer": 0, "byteOffset": 0, "byteLength": sizes[0], "byteStride": 12, "target": _ARRAY_BUFFER},
            {"buffer": 0, "byteOffset": sizes[0], "byteLength": sizes[1], "byteStride": 12, "target": _ARRAY_BUFFER},
            {"buffer": 0, "byteOffset": sizes[0] + sizes[1], "byteLength": sizes[2], "target": _ELEMENT_ARRAY_BUFFER},
        ])
    return document, b"".join(positions + normals + indices)


def _material(colour: Tuple[float, ...], style) -> dict:
    red, green, blue, alpha = colour
    material = {
        "name": style or "colour #{:02x}{:02x}{:02x}{:02x}".format(*(round(c * 255) for c in colour)),
        "pbrMetallicRoughness": {"baseColorFactor": [srgb_to_linear(red), srgb_to_linear(green),
                                                     srgb_to_linear(blue), alpha],
                                 "metallicFactor": 0.0, "roughnessFactor": 0.9},
        "doubleSided": True,
    }
    if alpha < 1.0:
        material["alphaMode"] = "BLEND"
    return material


def glb_bytes(document: dict, blob: bytes) -> bytes:
    """The binary container: a 12-byte header, the JSON chunk padded with spaces and the BIN
    chunk padded with zeros, each to a multiple of 4 bytes."""
    text = json.dumps(document, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    text += b" " * (-len(text) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text
    if blob:
        padded = blob + b"\0" * (-len(blob) % 4)
        chunks += struct.pack("<II", len(padded), 0x004E4942) + padded
    return struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks
