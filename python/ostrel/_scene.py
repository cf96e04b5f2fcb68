"""The meshed elements of a model with their colours, in the form the file exports share."""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import List, Optional, Sequence, Tuple

from ostrel._elements import DEFAULT_EXCLUDED_TYPES, Placement, exported_ids, placements, type_name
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
    positions: object  # (n, 3) float64, world coordinates in metres, IFC axes (Z up)
    normals: object  # (n, 3) float32, unit length
    indices: object  # (m, 3) uint32
    parts: List[Part] = field(default_factory=list)


@dataclass
class Scene:
    origin: Tuple[float, float, float]  # the model's geometry origin, metres, IFC axes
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
            for element_id, mesh in model.batch_geometry(chunk):
                elements.append(_element_mesh(np, model, element_id, mesh, tree.get(element_id)))
            bar.update(len(chunk))
    origin = tuple(float(c) for c in getattr(model, "geometry_origin", (0.0, 0.0, 0.0)))
    return Scene(origin=origin, elements=elements)


def _element_mesh(np, model, element_id: int, mesh, place: Optional[Placement]) -> ElementMesh:
    positions = np.asarray(mesh.positions, dtype=np.float64).reshape(-1, 3)
    normals = unit_normals(np, np.asarray(mesh.normals, dtype=np.float64).reshape(-1, 3))
    indices = np.asarray(mesh.indices, dtype=np.uint32).reshape(-1, 3)
    look = model.get_appearance(element_id)
    parts = [Part(0, len(indices), tuple(look["colour"]), look["name"])]
    return ElementMesh(
        id=element_id, global_id=model.global_id(element_id),
        name=place.name if place else (model.name(element_id) or ""),
        ifc_type=type_name(model, element_id, place), storey=place.storey if place else None,
        positions=positions, normals=normals, indices=indices, parts=parts,
    )
