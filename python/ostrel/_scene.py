"""The meshed elements of a model with their colours, in the form the file exports share."""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import List, Optional, Sequence, Tuple

from ostrel._elements import DEFAULT_EXCLUDED_TYPES, Placement, exported_ids, placements, type_and_name
from ostrel._progress import progress_bar

_BATCH = 256


def numpy():
    try:
        import numpy
    except ImportError as error:
        raise ImportError("meshed exports need numpy: pip install 'ostrel[cli]'") from error
    return numpy


@dataclass
class Part:
    """A run of an element's triangles with one look."""

    first_triangle: int
    triangle_count: int
    colour: Tuple[float, float, float, float]
    style: Optional[str]


@dataclass
class ElementMesh:
    id: int
    global_id: Optional[str]
    name: str
    ifc_type: str
    storey: Optional[str]
    positions: object  # (n, 3) float64, metres relative to the scene's origin, IFC axes (Z up)
    normals: object  # (n, 3) float32, unit length
    indices: object  # (m, 3) uint32
    parts: List[Part] = field(default_factory=list)


@dataclass
class Scene:
    origin: Tuple[float, float, float]  # the model's geometry origin, metres, IFC axes: world = origin + position
    elements: List[ElementMesh]

    @property
    def triangle_count(self) -> int:
        return sum(len(e.indices) for e in self.elements)


def unit_normals(np, normals):
    """Normals scaled to unit length; a zero normal becomes +Z."""
    length = np.linalg.norm(normals, axis=1)
    good = length > 1e-12
    out = np.zeros_like(normals)
    out[good] = normals[good] / length[good, None]
    out[~good] = (0.0, 0.0, 1.0)
    return out.astype(np.float32)


def collect_scene(model, excluded: Sequence[str] = DEFAULT_EXCLUDED_TYPES, progress: bool = False,
                  ids: Optional[Sequence[int]] = None) -> Scene:
    """Meshes and colours of the model's elements (every node of the spatial tree but the
    excluded types, or the given ids), in tree order."""
    np = numpy()
    tree = placements(model)
    wanted = list(ids) if ids is not None else exported_ids(model, tree, tuple(excluded))
    elements: List[ElementMesh] = []
    with progress_bar(progress, total=len(wanted), desc="meshing", unit="el") as bar:
        for start in range(0, len(wanted), _BATCH):
            chunk = wanted[start:start + _BATCH]
            batch = model.geometry_arrays(chunk)
            for k, element_id in enumerate(batch.ids.tolist()):
                v0, v1 = int(batch.vertex_offsets[k]), int(batch.vertex_offsets[k + 1])
                t0, t1 = int(batch.triangle_offsets[k]), int(batch.triangle_offsets[k + 1])
                elements.append(_element_mesh(np, model, element_id, tree.get(element_id),
                                              batch.positions[v0:v1], batch.normals[v0:v1],
                                              batch.indices[t0:t1] - np.uint32(v0)))
            bar.update(len(chunk))
    origin = tuple(float(c) for c in getattr(model, "geometry_origin", (0.0, 0.0, 0.0)))
    return Scene(origin=origin, elements=elements)


def _element_mesh(np, model, element_id: int, place: Optional[Placement], positions, normals, indices) -> ElementMesh:
    if place is not None:
        ifc_type, name = place.ifc_type, place.name
    else:
        ifc_type, name = type_and_name(model, element_id)
    indices, parts = _parts(np, model, element_id, np.ascontiguousarray(indices, dtype=np.uint32))
    return ElementMesh(
        id=element_id, global_id=model.global_id(element_id), name=name or "", ifc_type=ifc_type,
        storey=place.storey if place else None, positions=positions.astype(np.float64),
        normals=unit_normals(np, normals.astype(np.float64)), indices=indices, parts=parts,
    )


def _parts(np, model, element_id: int, indices):
    """The element's triangles grouped by look: one part per distinct look of its representation
    items (each item's style, else its material's, else its type's colour), in the order the
    looks first appear, with the triangles reordered so that each part is one run."""
    whole = model.get_appearance(element_id)
    single = [Part(0, len(indices), tuple(whole["colour"]), whole["name"])]
    items = model.geometry_items(element_id)
    if len(items) < 2 or sum(item[4] for item in items) != len(indices):
        return indices, single
    runs: dict = {}  # look -> [(first triangle, triangle count), ...]
    for _representation, item, mapped_item, first, count in items:
        if not count:
            continue
        look = model.get_appearance(element_id, item=item if mapped_item is None else [item, mapped_item])
        runs.setdefault((tuple(look["colour"]), look["name"]), []).append((first, count))
    if len(runs) == 1:
        (colour, style), = runs
        return indices, [Part(0, len(indices), colour, style)]
    order = np.concatenate([np.arange(first, first + count) for spans in runs.values() for first, count in spans])
    parts, start = [], 0
    for (colour, style), spans in runs.items():
        count = sum(c for _, c in spans)
        parts.append(Part(start, count, colour, style))
        start += count
    return np.ascontiguousarray(indices[order]), parts
