#!/usr/bin/env python3
"""Build a large IFCX document by repeating the nodes of a real one under renamed paths.

    python3 bench/make_big_ifcx.py IN.ifcx OUT.ifcx --size-mb 50

Copy i of the "data" list gets every path p (and every child or inherits target) as "p~i", so
each copy is a complete, separate model; the header, imports and schemas are kept.
"""
import argparse
import json


def renamed(node, suffix):
    out = dict(node)
    out["path"] = node["path"] + suffix
    for key in ("children", "inherits"):
        if key in node:
            out[key] = {slot: (target + suffix if isinstance(target, str) else target) for slot, target in node[key].items()}
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--size-mb", type=float, default=50)
    args = parser.parse_args()
    with open(args.source, encoding="utf-8") as f:
        doc = json.load(f)
    one = len(json.dumps(doc["data"]))
    copies = max(1, int(args.size_mb * 1e6 / one))
    doc["data"] = [renamed(n, f"~{i}") for i in range(copies) for n in doc["data"]]
    with open(args.target, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1)
    print(f"{args.target}: {copies} copies")


if __name__ == "__main__":
    main()
