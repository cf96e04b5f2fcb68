"""Print the storeys, elements and property sets of an IFC model.

Usage: python examples/print_building.py [path/to/model.ifc]
(defaults to the small example building next to this script)
"""
import sys
from pathlib import Path

import ostrel


def main() -> None:
    path = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("small_building.ifc")
    model = ostrel.from_file(path)
    print(model)
    print(model.metadata)
    length = model.units["length"]  # storey elevations are in the file's length unit
    for storey in model.storeys():
        print(f"\n'{storey.name}' at {storey.elevation:g} {length} ({storey.element_count} elements)")
        for element_id in model.elements_in_storey(storey.id):
            entity = model[element_id]
            print(f"  {entity}  {model.name(element_id)!r}")
            for pset in model.property_sets(element_id):
                print(f"    {pset}")
                for prop in pset.properties:
                    print(f"      {prop}")
            for quantity in model.quantities(element_id):
                print(f"    {quantity}")


if __name__ == "__main__":
    main()
