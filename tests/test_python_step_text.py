"""ISO 10303-21 string escapes: ostrel.decode_step_text and the accessors that decode by name."""
import pytest

import ostrel
from conftest import step


@pytest.mark.parametrize(
    "raw, text",
    [
        ("", ""),
        ("plain", "plain"),
        ("it''s", "it's"),
        ("a\\\\b", "a\\b"),
        ("caf\\X\\E9", "caf\u00e9"),
        ("\\X\\e9", "\u00e9"),
        ("T\\X2\\00FC\\X0\\r", "T\u00fcr"),
        ("\\X2\\00C400D6\\X0\\", "\u00c4\u00d6"),
        ("\\X2\\D83DDE00\\X0\\", "\U0001F600"),  # a surrogate pair
        ("\\X4\\0001F600\\X0\\", "\U0001F600"),
        ("\\X2\\\\X0\\", ""),
        ("\\S\\D", "\u00c4"),  # ISO 8859-1 until a code page is chosen
        ("\\PB\\\\S\\1", "\u0105"),  # ISO 8859-2
        ("\\PE\\\\S\\P\\PA\\\\S\\P", "\u0430\u00d0"),  # ISO 8859-5, then back to -1
        ("\\X2\\D83D\\X0\\", "\ufffd"),  # a lone surrogate
        ("\\X4\\00110000\\X0\\", "\ufffd"),  # past the last code point
        # malformed escapes stay as written
        ("\\X2\\00F\\X0\\", "\\X2\\00F\\X0\\"),
        ("\\X2\\00FC", "\\X2\\00FC"),
        ("\\X\\G1", "\\X\\G1"),
        ("\\Q\\", "\\Q\\"),
        ("end\\", "end\\"),
        ("\\PZ\\", "\\PZ\\"),
        ("\\S\\", "\\S\\"),
        ("\u00fc stays", "\u00fc stays"),
    ],
)
def test_decode_step_text(raw, text):
    assert ostrel.decode_step_text(raw) == text


def test_decode_step_text_argument():
    with pytest.raises(TypeError):
        ostrel.decode_step_text(b"x")


def test_accessors_by_name_decode_while_positional_ones_stay_raw():
    m = ostrel.parse(step("#1=IFCWALL('g',$,'\\X2\\00C4\\X0\\u''s',$,$,$,$,$,$);"))
    wall = m[1]
    assert wall.Name == "\u00c4u's" and wall.get_info()["Name"] == "\u00c4u's"
    assert wall.get(2) == "\\X2\\00C4\\X0\\u''s" and wall.get_string(2) == "\\X2\\00C4\\X0\\u''s"
    assert m.name(1) == "\\X2\\00C4\\X0\\u''s"
