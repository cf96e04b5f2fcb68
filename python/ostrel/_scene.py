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
    look = model.get_appearance(element_id)
    if place is not None:
        ifc_type, name = place.ifc_type, place.name
    else:
        ifc_type, name = type_and_name(model, element_id)
    return ElementMesh(
        id=element_id, global_id=model.global_id(element_id), name=name or "", ifc_type=ifc_type,
        storey=place.storey if place else None, positions=positions.astype(np.float64),
        normals=unit_normals(np, normals.astype(np.float64)), indices=np.ascontiguousarray(indices, dtype=np.uint32),
        parts=[Part(0, len(indices), tuple(look["colour"]), look["name"])],
    )
