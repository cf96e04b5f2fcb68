#!/usr/bin/env python3
"""One command for the performance report: parse and geometry, ostrel and IfcOpenShell, fixtures
and generated files of growing size; writes a Markdown table and a PNG plot.

    python3 bench/report.py [--sizes 25 50 100 200] [--runs 3] [--out bench/results]

Generated files are built outside the repository (in --work, default /tmp/ostrel-bench) from
archicad11_institute.ifc with ../shared/tools/make_big_ifc.py. Parse figures are the median of
--runs child processes per reader (peak memory: VmHWM of the whole process, the text included).
IfcOpenShell's geometry iterator takes about 3 s per MB, so it runs on the generated files only
up to --peer-geometry-mb (default 25); ostrel meshes them all.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
SHARED = HERE.parent.parent / "shared"
SOURCE = SHARED / "fixtures" / "step" / "archicad11_institute.ifc"

sys.path.insert(0, str(HERE))
import parse_bench  # noqa: E402
import geometry_bench  # noqa: E402


def generate(size_mb, work):
    target = work / f"institute_{size_mb}mb.ifc"
    if not target.exists():
        subprocess.run([sys.executable, str(SHARED / "tools" / "make_big_ifc.py"), str(SOURCE), str(target),
                        "--size-mb", str(size_mb)], check=True, capture_output=True)
    return target


def geometry_child(reader, path, runs):
    """Median of `runs` child processes of geometry_bench (openings not cut), or None on failure."""
    try:
        return geometry_bench.measure(reader, path, runs, False)
    except RuntimeError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[25, 50, 100, 200])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--peer-geometry-mb", type=float, default=25)
    parser.add_argument("--work", default="/tmp/ostrel-bench")
    parser.add_argument("--out", default=str(HERE / "results"))
    parser.add_argument("--from-json", action="store_true", help="rewrite the table and plot from --out/results.json")
    args = parser.parse_args()
    if args.from_json:
        rows = json.loads((Path(args.out) / "results.json").read_text())
        write_table(rows, Path(args.out) / "results.md")
        plot(rows, Path(args.out) / "scaling.png")
        return
    work, out = Path(args.work), Path(args.out)
    work.mkdir(parents=True, exist_ok=True)
    out.mkdir(parents=True, exist_ok=True)

    fixtures = sorted((SHARED / "fixtures" / "step").glob("*.ifc"))
    generated = [generate(size, work) for size in args.sizes]
    rows = []
    for path in fixtures + generated:
        mb = os.path.getsize(path) / 1e6
        row = {"file": path.name, "mb": mb, "generated": path in generated}
        for reader in ("ostrel", "ifcopenshell"):
            m = parse_bench.measure(reader, str(path), args.runs)
            row[f"{reader}_parse"] = m
        row["ostrel_mesh"] = geometry_child("ostrel", path, args.runs)
        if not row["generated"] or mb <= args.peer_geometry_mb:
            row["ifcopenshell_mesh"] = geometry_child("ifcopenshell", path, args.runs)
        rows.append(row)
        print(f"{path.name}: done", flush=True)
    (out / "results.json").write_text(json.dumps(rows, indent=2))
    write_table(rows, out / "results.md")
    plot(rows, out / "scaling.png")
    print(f"wrote {out / 'results.md'} and {out / 'scaling.png'}")


def cell(m, key, fmt):
    return fmt.format(m[key]) if m and "failed" not in m and key in m else "-"


def write_table(rows, path):
    lines = ["| file | MB | ostrel parse s | MB/s | peak x | IfcOpenShell parse s | peak x | ratio | ostrel mesh s | "
             "IfcOpenShell mesh s | ratio |", "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        o, p = r["ostrel_parse"], r["ifcopenshell_parse"]
        mb = r["mb"]
        ratio = f"{p['seconds'] / o['seconds']:.1f}x" if "seconds" in p and "seconds" in o else "-"
        om, pm = r.get("ostrel_mesh"), r.get("ifcopenshell_mesh")
        mratio = f"{pm['seconds'] / om['seconds']:.0f}x" if om and pm and om["seconds"] > 0 else "-"
        lines.append(
            f"| {r['file']} | {mb:.1f} | {cell(o, 'seconds', '{:.3f}')} | "
            f"{(mb / o['seconds']) if 'seconds' in o else 0:.0f} | {(o['peak'] / 1e6 / mb) if 'peak' in o else 0:.2f} | "
            f"{cell(p, 'seconds', '{:.3f}')} | {(p['peak'] / 1e6 / mb) if 'peak' in p else 0:.2f} | {ratio} | "
            f"{cell(om, 'seconds', '{:.3f}')} | {cell(pm, 'seconds', '{:.2f}')} | {mratio} |")
    path.write_text("\n".join(lines) + "\n")


def plot(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    gen = [r for r in rows if r["generated"]]
    sizes = [round(r["mb"]) for r in gen]
    fig, (ax1, ax2) = plt.subplots(1, 2, figsize=(11, 4.2))
    for reader, style in (("ostrel", "o-"), ("ifcopenshell", "s--")):
        pts = [(r["mb"], r[f"{reader}_parse"]) for r in gen if "seconds" in r[f"{reader}_parse"]]
        ax1.plot([x for x, _ in pts], [m["seconds"] for _, m in pts], style, label=reader)
        ax2.plot([x for x, _ in pts], [m["peak"] / 1e6 for _, m in pts], style, label=reader)
    ax1.set(xlabel="file size (MB)", ylabel="open time (s)", title="Time to open", yscale="log")
    ax2.set(xlabel="file size (MB)", ylabel="peak resident memory (MB)", title="Peak memory")
    for ax in (ax1, ax2):
        ax.grid(True, alpha=0.3)
        ax.legend()
        ax.set_xticks(sizes)
    fig.tight_layout()
    fig.savefig(path, dpi=110)


if __name__ == "__main__":
    main()
