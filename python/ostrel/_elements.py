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


def type_and_name(model, entity_id: int, tree_type: str = "", tree_name: Optional[str] = None):
    """An entity's type as the schema spells it (IfcWallStandardCase) and its Name as text
    (STEP escapes decoded), from the entity where it answers them, else as the tree gives them."""
    ifc_type, name = display_type(tree_type), tree_name
    entity = model.get(entity_id)
    if entity is None:
        return ifc_type, name
    try:
        ifc_type = entity.is_a() or ifc_type
    except (AttributeError, TypeError):
        ifc_type = ifc_type or str(entity).split(" ", 1)[-1]
    try:
        value = entity.Name
    except (AttributeError, TypeError):  # a type without a Name, or an IFCX node without a class
        value = None
    return ifc_type, value if isinstance(value, str) and value else name


def placements(model) -> Dict[int, Placement]:
    """Every node of the spatial tree by id, in pre-order; a node listed twice keeps its first
    place."""
    found: Dict[int, Placement] = {}
    storey_of: Dict[int, Tuple[Optional[int], Optional[str]]] = {}
    for node, parent, _ in walk_tree(model):
        ifc_type, name = type_and_name(model, node.id, node.entity_type, node.name)
        if node.node_type == "Storey":
            storey = (node.id, name)
        else:
            storey = storey_of.get(parent.id, (None, None)) if parent is not None else (None, None)
        storey_of.setdefault(node.id, storey)
        if node.id in found:
            continue
        found[node.id] = Placement(
            id=node.id, ifc_type=ifc_type, name=name or "", node_type=node.node_type,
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


def exported_ids(model, tree: Dict[int, Placement], excluded: Tuple[str, ...]) -> List[int]:
    """The elements a meshed export shows: every node of the spatial tree but the excluded
    types."""
    skip = {t.upper() for t in excluded}
    return [i for i, p in tree.items() if p.ifc_type.upper() not in skip]
