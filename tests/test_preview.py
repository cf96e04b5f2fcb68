"""The PNG preview: the rasteriser's depth test and blending, the picture of a model and the PNG
container."""
import struct
import zlib

import pytest

import ostrel
from ostrel import _ostrel

np = pytest.importorskip("numpy")

from ostrel._scene import collect_scene  # noqa: E402
from ostrel.preview import png_bytes, render, write_preview  # noqa: E402
from test_export_gltf import MODEL, STYLED_PARTS  # noqa: E402

WHITE = bytes((255, 255, 255))


def raster(width, height, vertices, triangles, colours, background=WHITE):
    rgb = _ostrel._rasterize(width, height, np.asarray(vertices, np.float64).tobytes(),
                             np.asarray(triangles, np.uint32).tobytes(), np.asarray(colours, np.uint8).tobytes(),
                             background)
    return np.frombuffer(rgb, np.uint8).reshape(height, width, 3)


SQUARE = [[0, 0, 5], [10, 0, 5], [10, 10, 5], [0, 10, 5]]


def test_fills_inside_and_keeps_background_outside():
    image = raster(20, 20, SQUARE, [[0, 1, 2], [0, 2, 3]], [[10, 20, 30, 255]] * 2)
    assert image[5, 5].tolist() == [10, 20, 30]
    assert image[15, 15].tolist() == [255, 255, 255]
    assert (image[:10, :10] == [10, 20, 30]).all()


@pytest.mark.parametrize("order", [[0, 1], [1, 0]])
def test_nearer_opaque_triangle_wins_whatever_the_order(order):
    near = [[0, 0, 1], [20, 0, 1], [0, 20, 1]]
    far = [[0, 0, 9], [20, 0, 9], [0, 20, 9]]
    triangles = [[0, 1, 2], [3, 4, 5]]
    colours = [[255, 0, 0, 255], [0, 0, 255, 255]]
    image = raster(20, 20, near + far, [triangles[i] for i in order], [colours[i] for i in order])
    assert image[2, 2].tolist() == [255, 0, 0]


def test_see_through_triangles_blend_and_hide_nothing():
    square = [[0, 1, 2], [0, 2, 3]]
    behind = [[x, y, 9] for x, y, _ in SQUARE]
    image = raster(10, 10, SQUARE + behind, square + [[4, 5, 6], [4, 6, 7]],
                   [[255, 0, 0, 128]] * 2 + [[0, 0, 255, 255]] * 2)
    # the opaque blue square drawn after the red glass in front of it still shows, unblended
    assert image[5, 5].tolist() == [0, 0, 255]
    image = raster(10, 10, SQUARE, square, [[255, 0, 0, 128]] * 2)
    assert (image == [255, 127, 127]).all(axis=2).all()  # the shared diagonal blended once


@pytest.mark.parametrize("vertices, triangles", [
    (SQUARE, [[0, 1, 99]]),  # index past the vertices
    ([[0, 0, 0], [float("nan"), 0, 0], [0, 10, 0]], [[0, 1, 2]]),
    ([[0, 0, 0], [5, 5, 0], [10, 10, 0]], [[0, 1, 2]]),  # no area
    ([[-1e300, -1e300, 0], [1e300, -1e300, 0], [0, 1e300, 0]], [[0, 1, 2]]),  # far outside, clipped
])
def test_unusable_triangles_are_skipped(vertices, triangles):
    image = raster(8, 8, vertices, triangles, [[0, 0, 0, 255]] * len(triangles))
    assert image.shape == (8, 8, 3)
    if not (abs(vertices[0][0]) > 1e299):
        assert (image == 255).all()


@pytest.mark.parametrize("width, height, screen, triangles, colours, background, message", [
    (0, 10, b"", b"", b"", WHITE, "between 1 and 16384"),
    (10, 20000, b"", b"", b"", WHITE, "between 1 and 16384"),
    (10, 10, b"\0" * 16, b"", b"", WHITE, "3 coordinates per vertex"),
    (10, 10, b"\0" * 72, b"\0" * 12, b"\0" * 3, WHITE, "4 colour bytes per triangle"),
    (10, 10, b"\0" * 7, b"", b"", WHITE, "whole 8-byte values"),
    (10, 10, b"", b"", b"", b"\0\0", "'background' must be 3 bytes"),
])
def test_rasterizer_argument_errors(width, height, screen, triangles, colours, background, message):
    with pytest.raises(ValueError, match=message):
        _ostrel._rasterize(width, height, screen, triangles, colours, background)


@pytest.mark.parametrize("view", ["iso", "top", "front", "side"])
def test_model_picture_shows_its_colours(view):
    scene = collect_scene(ostrel.parse(MODEL))
    image = np.frombuffer(render(scene, 128, 96, view), np.uint8).reshape(96, 128, 3)
    reddish = (image[:, :, 0] > 100) & (image[:, :, 1] < 40) & (image[:, :, 2] < 40)
    assert reddish.sum() > 20  # the red wall, shaded
    assert image[0, 0].tolist() == [255, 255, 255]
    with pytest.raises(ValueError, match="unknown view"):
        render(scene, 8, 8, "below")


def test_picture_shows_each_styled_part_in_its_colour():
    scene = collect_scene(ostrel.parse(STYLED_PARTS))
    image = np.frombuffer(render(scene, 160, 64, "top"), np.uint8).reshape(64, 160, 3).astype(int)
    red = (image[:, :, 0] > 100) & (image[:, :, 1] < 40) & (image[:, :, 2] < 40)
    blue = (image[:, :, 2] > 100) & (image[:, :, 0] < 40) & (image[:, :, 1] < 40)
    assert blue.sum() > 0 and red.sum() == pytest.approx(2 * blue.sum(), rel=0.1)  # two red boxes, one blue
    red_columns, blue_columns = np.nonzero(red.any(axis=0))[0], np.nonzero(blue.any(axis=0))[0]
    assert red_columns.min() < blue_columns.min() and blue_columns.max() < red_columns.max()


def test_png_container_and_empty_model(tmp_path):
    summary = write_preview(ostrel.parse(""), tmp_path / "e.png", width=5, height=3)
    assert summary == {"elements": 0, "triangles": 0}
    data = (tmp_path / "e.png").read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    length, kind = struct.unpack(">I4s", data[8:16])
    assert (length, kind) == (13, b"IHDR") and struct.unpack(">IIBBBBB", data[16:29]) == (5, 3, 8, 2, 0, 0, 0)
    assert zlib.crc32(data[12:29]) == struct.unpack(">I", data[29:33])[0]
    idat_length, = struct.unpack(">I", data[33:37])
    raw = zlib.decompress(data[41:41 + idat_length])
    assert raw == (b"\0" + b"\xff" * 15) * 3
    assert data.endswith(b"IEND\xaeB`\x82")


def test_png_bytes_rows():
    rgb = bytes(range(12))
    data = png_bytes(2, 2, rgb)
    length, = struct.unpack(">I", data[33:37])
    assert zlib.decompress(data[41:41 + length]) == b"\0" + rgb[:6] + b"\0" + rgb[6:]
