"""A PNG picture of a model: its meshes in their colours, seen in parallel projection.

Views: ``iso`` (axonometric, looking down from the south-west), ``top`` (plan, north up),
``front`` (from the south) and ``side`` (from the east), with IFC's axes (x east, y north,
z up). The model fills the picture with a small margin; faces are shaded by their angle to
the light, see-through colours are blended. Drawn by ostrel's own rasteriser; numpy is the only
requirement.
"""
from __future__ import annotations

import os
import struct
import zlib
from typing import Dict, Sequence

from ostrel import _ostrel
from ostrel._elements import DEFAULT_EXCLUDED_TYPES
from ostrel._scene import Scene, collect_scene, numpy

# Direction the viewer looks in, and the direction that is up on the picture.
VIEWS = {
    "iso": ((1.0, 1.0, -0.8), (0.0, 0.0, 1.0)),
    "top": ((0.0, 0.0, -1.0), (0.0, 1.0, 0.0)),
    "front": ((0.0, 1.0, 0.0), (0.0, 0.0, 1.0)),
    "side": ((-1.0, 0.0, 0.0), (0.0, 0.0, 1.0)),
}
BACKGROUND = (255, 255, 255)


def write_preview(model, path, width: int = 1024, height: int = 768, view: str = "iso",
                  excluded: Sequence[str] = DEFAULT_EXCLUDED_TYPES, progress: bool = False) -> Dict[str, int]:
    """Render the model's elements to a PNG file; returns the counts of elements and triangles."""
    scene = collect_scene(model, excluded=excluded, progress=progress)
    rgb = render(scene, width, height, view)
    with open(os.fspath(path), "wb") as out:
        out.write(png_bytes(width, height, rgb))
    return {"elements": len(scene.elements), "triangles": scene.triangle_count}


def render(scene: Scene, width: int, height: int, view: str = "iso") -> bytes:
    """RGB bytes of the picture, rows from the top."""
    np = numpy()
    if view not in VIEWS:
        raise ValueError(f"unknown view {view!r}: one of {', '.join(VIEWS)}")
    if not scene.elements:
        return _ostrel._rasterize(width, height, b"", b"", b"", bytes(BACKGROUND))
    look, up = (np.asarray(v, dtype=np.float64) for v in VIEWS[view])
    look /= np.linalg.norm(look)
    right = np.cross(look, up)
    right /= np.linalg.norm(right)
    screen_up = np.cross(right, look)

    points = np.concatenate([e.positions for e in scene.elements])
    offsets = np.cumsum([0] + [len(e.positions) for e in scene.elements[:-1]])
    triangles = np.concatenate([e.indices.astype(np.int64) + o for e, o in zip(scene.elements, offsets)])
    colours = np.concatenate([_triangle_colours(np, e) for e in scene.elements])

    centred = points - points.mean(axis=0)
    x, y, depth = centred @ right, centred @ screen_up, centred @ look
    span_x = max(float(x.max() - x.min()), 1e-9)
    span_y = max(float(y.max() - y.min()), 1e-9)
    scale = 0.92 * min(width / span_x, height / span_y)
    screen = np.stack([(x - (x.min() + x.max()) / 2) * scale + width / 2,
                       height / 2 - (y - (y.min() + y.max()) / 2) * scale, depth], axis=1)

    # Two-sided Lambert shading: light over the viewer's left shoulder.
    corners = centred[triangles]
    normals = np.cross(corners[:, 1] - corners[:, 0], corners[:, 2] - corners[:, 0])
    lengths = np.linalg.norm(normals, axis=1)
    normals /= np.where(lengths > 0, lengths, 1.0)[:, None]
    light = -look + 0.6 * screen_up - 0.4 * right
    light /= np.linalg.norm(light)
    shade = 0.45 + 0.55 * np.abs(normals @ light)
    shaded = colours.astype(np.float64)
    shaded[:, :3] *= shade[:, None]
    shaded = np.clip(np.rint(shaded), 0, 255).astype(np.uint8)

    # Opaque triangles first, then see-through ones from the farthest.
    far = screen[triangles, 2].mean(axis=1)
    opaque = shaded[:, 3] == 255
    order = np.concatenate([np.flatnonzero(opaque), np.flatnonzero(~opaque)[np.argsort(-far[~opaque])]])
    return _ostrel._rasterize(width, height, np.ascontiguousarray(screen, dtype=np.float64).tobytes(),
                              np.ascontiguousarray(triangles[order], dtype=np.uint32).tobytes(),
                              np.ascontiguousarray(shaded[order]).tobytes(), bytes(BACKGROUND))


def _triangle_colours(np, element):
    colours = np.empty((len(element.indices), 4), dtype=np.float64)
    for part in element.parts:
        colours[part.first_triangle:part.first_triangle + part.triangle_count] = np.asarray(part.colour) * 255.0
    return colours


def png_bytes(width: int, height: int, rgb: bytes) -> bytes:
    """An 8-bit RGB PNG of the rows given (no filter)."""
    row = 3 * width
    raw = b"".join(b"\0" + rgb[y * row:(y + 1) * row] for y in range(height))

    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
