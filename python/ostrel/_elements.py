"""Where each element of a model sits: one walk over the spatial tree shared by the exports,
the tables and the command-line tool."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Dict, Iterator, List, Optional, Tuple

# Left out of meshed exports unless asked for, as IFC viewers do: openings are holes, not
# things, and spaces are volumes of air that would hide everything inside them.
DEFAULT_EXCLUDED_TYPES: Tuple[str, ...] = ("IfcOpeningElement", "IfcSpace")


@dataclass(frozen=True)
class Placement:
    """An element's place in the spatial tree."""

    id: int
    ifc_type: str
    name: str
    node_type: str
    container_id: Optional[int]
    storey_id: Optional[int]
    storey: Optional[str]
    elevation: Optional[float]


def display_type(text: str) -> str:
    """A type name as the tree reports it, without the wrapper of types it does not list
    (Unknown("IFCANNOTATION") -> IFCANNOTATION)."""
    if text.startswith('Unknown("') and text.endswith('")'):
        return text[9:-2]
    return text


def walk_tree(model) -> Iterator[Tuple[object, Optional[object], int]]:
    """(node, parent, depth) of every node of the spatial tree, pre-order, iteratively."""
    root = model.spatial_tree()
    if root is None:
        return
    stack: List[Tuple[object, Optional[object], int]] = [(root, None, 0)]
    while stack:
        node, parent, depth = stack.pop()
        yield node, parent, depth
        stack.extend((child, node, depth + 1) for child in reversed(node.children))


def placements(model) -> Dict[int, Placement]:
    """Every node of the spatial tree by id, in pre-order; a node listed twice keeps its first
    place."""
    found: Dict[int, Placement] = {}
    storey_of: Dict[int, Tuple[Optional[int], Optional[str]]] = {}
    for node, parent, _ in walk_tree(model):
        if node.node_type == "Storey":
            storey = (node.id, node.name)
        else:
            storey = storey_of.get(parent.id, (None, None)) if parent is not None else (None, None)
        storey_of.setdefault(node.id, storey)
        if node.id in found:
            continue
        found[node.id] = Placement(
            id=node.id, ifc_type=display_type(node.entity_type), name=node.name, node_type=node.node_type,
            container_id=parent.id if parent is not None else None,
            storey_id=storey[0], storey=storey[1], elevation=node.elevation,
        )
    return found


def type_objects(model) -> Dict[int, int]:
    """Element id -> the id of its type object (IfcRelDefinesByType: RelatedObjects 4,
    RelatingType 5)."""
    typed: Dict[int, int] = {}
    for rel in model.entities_by_type("IfcRelDefinesByType"):
        attributes = rel.attributes()
        if len(attributes) < 6 or not isinstance(attributes[5], int):
            continue
        related = attributes[4] if isinstance(attributes[4], list) else []
        for element in related:
            if isinstance(element, int):
                typed.setdefault(element, attributes[5])
    return typed


def type_name(model, entity_id: int, placement: Optional[Placement] = None) -> str:
    """The schema spelling of an entity's type (IfcWall) where the model knows it."""
    if placement is not None and placement.ifc_type:
        return placement.ifc_type
    entity = model.get(entity_id)
    if entity is None:
        return ""
    is_a = getattr(entity, "is_a", None)
    if is_a is not None:
        return is_a()
    return str(entity).split(" ", 1)[1]


def exported_ids(model, tree: Dict[int, Placement], excluded: Tuple[str, ...]) -> List[int]:
    """The elements a meshed export shows: every node of the spatial tree but the excluded
    types."""
    skip = {t.upper() for t in excluded}
    return [i for i, p in tree.items() if p.ifc_type.upper() not in skip]
