"""Deep and hostile structures: time and peak memory of parsing and walking them.

Each case runs in its own child process, so that its peak resident memory (VmHWM, reset after
the input text is built) is its own. Usage: python3 bench/deep_bench.py [--depth N]
"""
import argparse
import json
import multiprocessing
import time

HEADER = "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"


def ifcx(nodes):
    return json.dumps({"header": {"id": "deep", "ifcxVersion": "1", "dataVersion": "1"}, "data": nodes})


def inheritance_chain(n):
    """Every node inherits from the next and carries one attribute of its own."""
    nodes = [{"path": f"node{i}", "inherits": {"p": f"node{i + 1}"}, "attributes": {f"ns::attr{i}": i}} for i in range(n)]
    nodes.append({"path": f"node{n}", "attributes": {"bsi::ifc::prop::Name": "deep"}})
    return ifcx(nodes)


def child_chain(n):
    nodes = [{"path": f"n{i}", "children": {"c": f"n{i + 1}"}} for i in range(n)] + [{"path": f"n{n}"}]
    return ifcx(nodes)


def aggregation_chain(n):
    records = ["#1=IFCPROJECT('p',$,'P',$,$,$,$,$,$);"]
    for i in range(2, n + 2):
        records.append(f"#{i}=IFCBUILDINGELEMENTPROXY('e',$,'E{i}',$,$,$,$,$,$);")
        records.append(f"#{10_000_000 + i}=IFCRELAGGREGATES('r',$,$,$,#{i - 1},(#{i}));")
    return HEADER + "\n".join(records) + "\nENDSEC;\nEND-ISO-10303-21;\n"


CASES = {
    "IFCX inheritance chain": inheritance_chain,
    "IFCX child chain": child_chain,
    "STEP aggregation chain": aggregation_chain,
}


def peak_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def reset_peak():
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")


def run_case(name, depth, queue):
    import ostrel

    text = CASES[name](depth)
    reset_peak()
    start = time.perf_counter()
    model = ostrel.parse_auto(text)
    parsed = time.perf_counter() - start
    elements = model.all_elements()
    tree = model.spatial_tree()
    sets = model.property_sets(1)
    walked = time.perf_counter() - start - parsed
    queue.put((len(text), parsed, walked, len(elements), sum(len(s.properties) for s in sets), peak_kib(), tree is not None))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--depth", type=int, default=10_000)
    args = parser.parse_args()
    print(f"| case (depth {args.depth:,}) | input MB | parse s | walk s | elements | properties of #1 | peak MB |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name in CASES:
        queue = multiprocessing.Queue()
        child = multiprocessing.Process(target=run_case, args=(name, args.depth, queue))
        child.start()
        size, parsed, walked, elements, properties, peak, _ = queue.get()
        child.join()
        print(f"| {name} | {size / 1e6:.2f} | {parsed:.3f} | {walked:.3f} | {elements:,} | {properties:,} | {peak / 1024:.0f} |")


if __name__ == "__main__":
    main()
