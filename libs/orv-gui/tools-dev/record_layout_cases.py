#!/usr/bin/env python3
"""Records the flexbox layout cases that orv-gui's layout tests compare with.

Every case is a tree of boxes written once here, turned into HTML with CSS, and laid out by headless
Chromium; an in-page script reads each box back and prints the boxes as JSON into the page, which
--dump-dom hands to us. The cases and their boxes are written to tests/data/layout_cases.json.

Nodes: D(...) is a flex container, B(w, h) a box of fixed size, T(words) a measured leaf: words of
the given widths on lines `line` px high, with breaks between words (the test measures it the same
way). Style keys are CSS property names with underscores.

Run on demand, after `scripts/install-deps --dev`: python3 tools-dev/record_layout_cases.py
"""
import html
import json
import os
import re
import subprocess
import sys
import tempfile

VIEW_W, VIEW_H = 800, 600


def css(**kw):
    return {k.replace("_", "-"): str(v) for k, v in kw.items()}


def D(*children, **kw):
    return {"style": css(**kw), "children": list(children)}


def B(w=None, h=None, **kw):
    st = css(**kw)
    if w is not None:
        st["width"] = f"{w}px" if isinstance(w, (int, float)) else w
    if h is not None:
        st["height"] = f"{h}px" if isinstance(h, (int, float)) else h
    return {"style": st, "children": []}


def T(words, line=10, **kw):
    return {"style": css(**kw), "words": list(words), "line": line}


CASES = {}


def case(name, tree):
    CASES[name] = tree


# --- Directions and defaults ---
case("row_defaults", D(B(50, 20), B(30), B(20, 10), width="300px", height="100px"))
case("column_defaults", D(B(50, 20), B(None, 30), B(20, 10), flex_direction="column", width="300px", height="100px"))
case("column_auto_height", D(B(50, 20), B(None, 30), B(20, 10), flex_direction="column", width="300px"))
case("row_auto_height_from_items", D(B(50, 20), B(30, 45), B(20), width="300px"))

# --- Grow, shrink, basis ---
case("grow_weights", D(B(50, 20, flex_grow=1), B(50, 20, flex_grow=2), B(50, 20), width="400px", height="50px"))
case("grow_from_zero_basis", D(B(None, 20, flex_grow=1, flex_basis="0"), B(None, 20, flex_grow=1, flex_basis="0%"),
                               B(80, 20, flex_grow=2, flex_basis="0"), width="360px", height="40px"))
case("grow_fractions_under_one", D(B(50, 20, flex_grow=0.25), B(50, 20, flex_grow=0.25), width="300px", height="40px"))
case("shrink_weights", D(B(200, 20), B(200, 20, flex_shrink=2), B(200, 20, flex_shrink=0), width="450px", height="40px"))
case("shrink_by_content_box", D(B(200, 20, padding="0 40px"), B(200, 20), width="300px", height="40px"))
case("basis_px_percent_auto", D(B(None, 20, flex_basis="100px"), B(None, 20, flex_basis="25%"),
                                B(60, 20, flex_basis="auto"), B(60, 20, flex_basis="30px"), width="400px", height="40px"))
case("neither_grows_nor_shrinks", D(B(300, 20, flex_grow=0, flex_shrink=0), B(100, 20, flex_grow=1), width="250px", height="40px"))
case("column_grow_shrink", D(B(None, 50, flex_grow=1), B(None, 150), B(None, 100, flex_shrink=3),
                             flex_direction="column", width="100px", height="200px"))

# --- Min and max ---
case("shrink_stops_at_min", D(B(200, 20, min_width="150px"), B(200, 20), B(200, 20), width="300px", height="40px"))
case("grow_stops_at_max", D(B(50, 20, flex_grow=1, max_width="80px"), B(50, 20, flex_grow=1), B(50, 20, flex_grow=1),
                            width="400px", height="40px"))
case("min_beats_max", D(B(50, 20, min_width="100px", max_width="60px"), B(None, 20, height="20px", min_height="40px", max_height="30px"),
                        width="400px", height="80px"))
case("min_max_percent", D(B(None, 20, flex_grow=1, max_width="25%"), B(10, 20, min_width="50%"), width="400px", height="40px"))
case("column_max_height_container", D(B(None, 100), B(None, 100), B(None, 100), flex_direction="column", width="100px",
                                      max_height="210px"))
case("column_min_height_grow", D(B(None, 20, flex_grow=1), B(None, 20, min_height="60px"), flex_direction="column",
                                 width="100px", height="70px"))
case("max_and_min_freeze_rounds", D(B(10, 20, flex_grow=1, max_width="40px"), B(10, 20, flex_grow=3, min_width="200px"),
                                    B(10, 20, flex_grow=1), width="500px", height="40px"))

# --- Automatic minimum size ---
case("auto_min_keeps_longest_word", D(T([60, 30, 30]), B(300, 10), width="200px", height="40px"))
case("min_width_zero_lets_it_shrink", D(T([60, 30, 30], min_width="0"), B(300, 10), width="200px", height="40px"))
case("overflow_hidden_lets_it_shrink", D(T([60, 30, 30], overflow="hidden"), B(300, 10), width="200px", height="40px"))
case("auto_min_capped_by_width", D(T([90], width="40px"), B(300, 10), width="200px", height="40px"))
case("auto_min_nested_container", D(D(B(70, 10), B(50, 10, min_width="0")), B(300, 10), width="200px", height="40px"))

# --- Justify ---
for j in ["flex-start", "center", "flex-end", "space-between"]:
    case(f"justify_{j}", D(B(40, 20), B(60, 20), B(30, 20), justify_content=j, column_gap="5px", width="300px", height="40px"))
case("justify_center_overflow", D(B(200, 20, flex_shrink=0), B(200, 20, flex_shrink=0), justify_content="center",
                                  width="300px", height="40px"))
case("justify_end_column", D(B(40, 20), B(60, 30), justify_content="flex-end", flex_direction="column", width="100px", height="200px"))
case("space_between_single_item", D(B(40, 20), justify_content="space-between", width="200px", height="40px"))

# --- Align items and self ---
for a in ["flex-start", "center", "flex-end", "stretch"]:
    case(f"align_items_{a}", D(B(40, 20), B(40), B(40, 50, margin="5px"), align_items=a, width="300px", height="80px"))
case("align_self_overrides", D(B(40, 20, align_self="flex-end"), B(40, align_self="center"), B(40, align_self="stretch"),
                               B(40, 20, align_self="auto"), align_items="flex-start", width="300px", height="80px"))
case("stretch_respects_max_and_min", D(B(40, max_height="30px"), B(40, min_height="100px"), width="300px", height="80px"))
case("column_align_center", D(B(40, 20), B(None, 20), T([30, 30, 30]), align_items="center", flex_direction="column",
                              width="100px", height="100px"))

# --- Wrap and align-content ---
case("wrap_row_gaps", D(*[B(70, 20 + 5 * i) for i in range(7)], flex_wrap="wrap", column_gap="10px", row_gap="6px",
                        width="250px"))
case("wrap_column", D(*[B(30, 40) for _ in range(5)], flex_wrap="wrap", flex_direction="column", column_gap="4px", width="200px",
                      height="100px"))
for ac in ["flex-start", "center", "flex-end", "stretch"]:
    case(f"align_content_{ac}", D(B(80, 20), B(80, 30), B(80, 20), B(80), B(80, 10), flex_wrap="wrap", align_content=ac,
                                  width="250px", height="150px", row_gap="10px"))
case("wrap_grow_per_line", D(B(100, 20, flex_grow=1), B(100, 20), B(100, 20, flex_grow=1), B(60, 20, flex_grow=1),
                             flex_wrap="wrap", width="250px", height="60px"))
case("wrap_single_line_align_start", D(B(50, 20), B(50), flex_wrap="wrap", align_content="flex-start", width="300px", height="100px"))
case("wrap_item_wider_than_line", D(B(50, 20), B(400, 20, flex_shrink=0), B(50, 20), flex_wrap="wrap", width="300px"))

# --- Gaps ---
case("gap_percent", D(B(50, 20), B(50, 20), B(50, 20), column_gap="5%", width="400px", height="40px"))
case("gap_rem_column", D(B(50, 20), B(50, 20), row_gap="0.5rem", flex_direction="column", width="400px"))

# --- Box: padding, borders, margins, units ---
case("padding_border_margin", D(B(50, 20, margin="4px 6px 8px 10px"), B(None, 20, padding="3px 5px", border_width="1px 2px 3px 4px",
                                flex_grow=1), padding="10px 20px", border_width="2px 4px", width="300px", height="80px"))
case("negative_margins", D(B(50, 20, margin_left="-10px"), B(50, 20, margin="-5px"), B(50, 20, margin_right="-20px"), B(50, 20),
                           width="300px", height="60px"))
case("negative_margin_column", D(B(None, 20), B(None, 20, margin_top="-8px", margin_left="-4px"), flex_direction="column", width="100px"))
case("percent_sizes", D(B("50%", "25%"), B("20%", None, padding="5%"), B(30, 20, margin="0 10%"), width="400px", height="200px"))
case("rem_units", D(B("2rem", "1.5rem", padding="0.25rem", margin_left="1rem"), width="20rem", height="4rem", padding="0.5rem"))
case("aspect_ratio", D(B(80, None, aspect_ratio="2", align_self="flex-start"), B(None, 30, aspect_ratio="1.5", align_self="flex-start"),
                       width="300px", height="100px"))
case("relative_insets", D(B(50, 20, left="10px", top="5px"), B(50, 20, right="10px", bottom="4px"), B(50, 20), width="300px", height="60px"))

# --- Measured leaves ---
case("text_wraps_in_stretched_column", D(T([40, 40, 40, 40, 20]), flex_direction="column", width="130px"))
case("text_shrinks_and_wraps_in_row", D(T([40, 40, 40]), T([50, 50]), width="150px"))
case("text_nowrap", D(T([40, 40, 40], white_space="nowrap"), flex_direction="column", align_items="flex-start", width="90px"))
case("text_fit_content", D(T([40, 40, 40, 40]), T([20, 20]), flex_direction="column", align_items="flex-start", width="130px"))
case("text_padded_leaf", D(T([40, 40, 40], padding="5px", border_width="2px", line=12), flex_direction="column", width="110px"))
case("text_max_width", D(T([40, 40, 40], max_width="90px"), width="300px"))

# --- Nesting and intrinsic sizes ---
case("nested_grow", D(
    D(B(40, 20), D(B(None, 20, flex_grow=1), B(30, 20), flex_grow=1, column_gap="4px"), column_gap="8px"),
    D(B(30, 30), B(30, 30, flex_grow=1), flex_direction="column", flex_grow=1),
    flex_direction="column", width="300px", height="200px", padding="6px", row_gap="6px"))
case("intrinsic_row_in_column", D(D(B(40, 20), B(60, 30, margin="0 5px"), column_gap="10px"),
                                  D(T([30, 30]), B(20, 20)), flex_direction="column", align_items="flex-start", width="400px"))
case("intrinsic_column_in_row", D(D(B(40, 20), B(70, 10), T([25, 25]), flex_direction="column"), B(30, 30), width="400px",
                                  align_items="flex-start"))
case("nested_wrap_min_content", D(D(B(60, 20), B(80, 20), B(40, 20), flex_wrap="wrap"), B(250, 20), width="300px", height="100px"))
case("deep_nesting", D(D(D(D(B(20, 20), B(20, 20, flex_grow=1), padding="2px"), flex_grow=1, padding="3px", border_width="1px"),
                         B(50, 10), padding="4px"), width="200px", padding="5px"))
case("percent_of_stretched_item", D(D(B("50%", "50%")), width="200px", height="100px"))

# --- Absolutely positioned children ---
case("absolute_insets", D(
    B(40, 20, position="absolute", left="10px", top="5px"),
    B(40, 20, position="absolute", right="0", bottom="0"),
    B(None, None, position="absolute", left="20px", right="30px", top="40px", bottom="10px"),
    B(50, 20), B(60, 30),
    width="300px", height="100px", padding="7px", border_width="3px"))
case("absolute_percent_insets", D(B("25%", "10%", position="absolute", left="35%", top="50%"),
                                  B(20, 20, position="absolute", right="10%", top="0", margin="5px"),
                                  width="400px", height="200px", padding="10px"))
case("absolute_static_position", D(B(40, 20, position="absolute"), B(30, 30), justify_content="center", align_items="center",
                                   width="300px", height="100px"))
case("absolute_static_end_column", D(B(40, 20, position="absolute"), B(30, 30), justify_content="flex-end", align_items="flex-end",
                                     flex_direction="column", width="200px", height="100px", padding="5px"))
case("absolute_shrink_to_fit", D(D(B(40, 20), B(50, 10), position="absolute", left="5px", top="5px"),
                                 T([60, 60, 60], position="absolute", left="100px", top="50px"),
                                 width="250px", height="150px"))
case("absolute_nested_in_item", D(B(100, 50), D(B(20, 10, position="absolute", right="5px", bottom="5px"), flex_grow=1),
                                  width="300px", height="60px"))

# --- More axes and mixes ---
case("column_auto_min_keeps_text", D(T([40, 40, 40, 40]), B(None, 200), flex_direction="column", width="80px", height="100px"))
case("column_min_height_zero_shrinks", D(T([40, 40, 40, 40], min_height="0"), B(None, 200), flex_direction="column",
                                         width="80px", height="100px"))
case("column_wrap_align_content_center", D(*[B(30, 40) for _ in range(5)], flex_wrap="wrap", flex_direction="column",
                                           align_content="center", row_gap="5px", column_gap="10px", width="200px", height="100px"))
case("column_align_self_mix", D(B(40, 20, align_self="flex-end"), B(None, 20, align_self="center"), B(None, 20),
                                T([30, 30], align_self="flex-start"), flex_direction="column", width="100px", height="150px"))
case("wrap_justify_per_line", D(B(80, 20), B(80, 20), B(80, 20), B(50, 20), justify_content="space-between", flex_wrap="wrap",
                                width="250px"))
case("row_gap_percent_of_height", D(B(100, 20), B(100, 20), B(100, 20), flex_wrap="wrap", row_gap="10%", width="220px",
                                    height="200px", align_content="flex-start"))
case("relative_percent_insets", D(B(50, 20, left="10%", top="25%"), width="200px", height="80px"))
case("absolute_min_max_percent", D(B(None, 20, position="absolute", left="0", right="0", max_width="50%"),
                                   B(None, None, position="absolute", top="0", bottom="0", left="0", width="10px", min_height="150%"),
                                   width="300px", height="40px"))
case("grow_with_margins_and_gaps", D(B(20, 20, flex_grow=1, margin="0 10px"), B(20, 20, flex_grow=1, margin_left="-5px"),
                                     column_gap="1rem", width="300px", height="40px", padding="0 3px"))
case("nested_column_percent_height", D(D(B(None, "50%"), B(None, "25%"), flex_direction="column", height="80%"),
                                       flex_direction="column", width="100px", height="200px"))

# --- Aspect ratio from content, from min and max, and through min and max ---
case("aspect_min_width_row", D(B(None, None, min_width="80px", aspect_ratio="2", align_self="flex-start"),
                               B(None, None, min_height="30px", aspect_ratio="0.5", align_self="flex-start"),
                               width="300px", height="100px"))
case("aspect_from_content", D(T([60], aspect_ratio="2"), D(B(50, 20), aspect_ratio="1"), D(B(30, 10), T([40, 40]), aspect_ratio="4"),
                              flex_direction="column", align_items="flex-start", width="300px"))
case("aspect_from_content_row", D(T([60], aspect_ratio="2"), D(B(50, 20), aspect_ratio="0.5"), align_items="flex-start",
                                  width="300px", height="200px"))
case("aspect_max_through_ratio", D(B(100, None, aspect_ratio="2", max_height="30px", align_self="flex-start"),
                                   B(None, 60, aspect_ratio="2", max_width="80px", align_self="flex-start"),
                                   B(40, None, aspect_ratio="2", min_height="35px", align_self="flex-start"),
                                   width="400px", height="100px"))
case("aspect_transferred_limits", D(B(None, None, aspect_ratio="2", min_height="25px"),
                                    T([120], aspect_ratio="2", max_height="40px"),
                                    B(None, None, aspect_ratio="1", max_width="30px", min_height="50px"),
                                    flex_direction="column", align_items="flex-start", width="300px"))
case("aspect_stretched_row", D(B(None, None, aspect_ratio="2"), B(None, None, aspect_ratio="0.5", max_width="30px"),
                               width="400px", height="60px"))
case("aspect_column_from_width", D(B(None, None, aspect_ratio="4"), B(None, None, aspect_ratio="2", max_height="20px"),
                                   flex_direction="column", width="120px"))
case("aspect_content_taller", D(D(T([40, 40, 40]), width="60px", aspect_ratio="4"), T([40, 40, 40], width="50px", aspect_ratio="5"),
                                D(T([40, 40, 40]), aspect_ratio="8", overflow="hidden", width="60px"),
                                flex_direction="column", align_items="flex-start", width="300px"))
case("aspect_content_taller_row", D(D(T([40, 40, 40]), width="60px", aspect_ratio="4"), T([40, 40, 40], width="50px", aspect_ratio="5"),
                                    align_items="flex-start", width="300px"))
case("aspect_padded", D(B(None, None, aspect_ratio="2", min_width="60px", padding="5px", align_self="flex-start"),
                        width="300px", height="100px"))
# A maximum width carried through the ratio caps how far wrapped text grows the box: 40x20, though
# the text at 40 px is 60 px tall. These three were written from the CSS rule, not yet recorded.
ratio_capped_text = dict(max_width="40px", aspect_ratio="2")
case("aspect_max_width_caps_text_row", D(T([40, 40, 40], line=20, **ratio_capped_text), B(30, 10),
                                         align_items="flex-start", width="300px"))
case("aspect_max_width_caps_text_column", D(T([40, 40, 40], line=20, **ratio_capped_text), B(30, 10),
                                            flex_direction="column", align_items="flex-start", width="300px"))
case("aspect_max_width_caps_text_absolute", D(T([40, 40, 40], line=20, position="absolute", left="10px", top="5px",
                                                **ratio_capped_text), width="300px", height="100px"))

# --- Absolutely positioned boxes with an aspect ratio ---
case("absolute_four_insets_ratio", D(B(None, None, position="absolute", left="10px", right="10px", top="10px", bottom="10px",
                                       aspect_ratio="2"),
                                     B(None, None, position="absolute", left="0", right="50%", top="0", bottom="0", aspect_ratio="1"),
                                     width="300px", height="200px"))
case("absolute_ratio_one_axis", D(B(None, None, position="absolute", top="10px", bottom="10px", left="5px", aspect_ratio="0.5"),
                                  B(None, None, position="absolute", left="20px", right="200px", top="0", aspect_ratio="2",
                                    max_height="30px"),
                                  width="300px", height="100px", padding="4px"))

# --- Column-wrap containers of automatic width ---
case("column_wrap_auto_width", D(D(*[B(30, 40) for _ in range(5)], flex_wrap="wrap", flex_direction="column", height="100px"),
                                 B(20, 20), align_items="flex-start", width="400px"))
case("column_wrap_auto_width_gaps", D(D(B(30, 40), B(50, 40), B(20, 40), B(40, 60), B(10, 10), flex_wrap="wrap",
                                        flex_direction="column", column_gap="7px", row_gap="3px", height="90px", padding="2px"),
                                      flex_direction="column", align_items="flex-start", width="400px"))
case("column_wrap_max_height", D(D(*[B(25, 30) for _ in range(7)], flex_wrap="wrap", flex_direction="column",
                                   max_height="70px"), align_items="flex-start", width="400px", height="300px"))

# --- Percentage flex basis in a column of automatic height ---
case("column_percent_basis_auto_height", D(B(50, 30, flex_basis="50%"), B(50, None, flex_basis="25%"), B(50, 20),
                                           flex_direction="column", width="100px"))
case("nested_column_percent_basis", D(D(B(None, 30, flex_basis="50%"), T([40, 40], flex_basis="100%"), flex_direction="column"),
                                      B(None, 20), flex_direction="column", width="100px"))
case("column_percent_basis_definite", D(D(B(None, 30, flex_basis="50%"), B(None, 10), flex_direction="column", flex_grow=1),
                                        B(None, 20), flex_direction="column", width="100px", height="200px"))
case("column_percent_height_auto_height", D(D(B(None, "50%"), B(None, 20), flex_direction="column"), flex_direction="column",
                                            width="100px"))

# --- Deep chains of containers of automatic size ---
def chain(depth, leaf):
    node = leaf
    for i in range(depth):
        node = D(node, flex_direction="column" if i % 2 else "row", padding="1px")
    return node


case("deep_chain_auto_sizes", D(chain(16, T([30, 20, 40])), B(50, 10), align_items="flex-start", width="300px"))
case("deep_chain_in_row", D(chain(12, T([60, 60, 60])), B(250, 10), width="300px"))

LEAF_CSS = "display:block;font-size:0;line-height:0"
BASE_CSS = "box-sizing:border-box;position:relative;border-style:solid;border-color:#888;border-width:0"


def node_html(node, counter):
    n = counter[0]
    counter[0] += 1
    style = dict(node["style"])
    decl = BASE_CSS + ";" + (LEAF_CSS if "words" in node else "display:flex")
    decl += "".join(f";{k}:{v}" for k, v in style.items())
    if "words" in node:
        inner = " ".join(
            f'<span style="display:inline-block;vertical-align:top;width:{w}px;height:{node["line"]}px"></span>'
            for w in node["words"])
    else:
        inner = "".join(node_html(c, counter) for c in node["children"])
    return f'<div data-n="{n}" style="{html.escape(decl)}">{inner}</div>'


SCRIPT = """
const out = {};
for (const wrap of document.querySelectorAll('.case')) {
  const origin = wrap.getBoundingClientRect();
  const boxes = [];
  for (const el of wrap.querySelectorAll('[data-n]')) {
    const r = el.getBoundingClientRect();
    boxes[+el.dataset.n] = [r.left - origin.left, r.top - origin.top, r.width, r.height];
  }
  out[wrap.dataset.name] = boxes;
}
document.getElementById('out').textContent = JSON.stringify(out);
"""


def page():
    parts = ['<!doctype html><html><head><meta charset="utf-8"><style>body{margin:0}</style></head><body>']
    for name, tree in CASES.items():
        parts.append(f'<div class="case" data-name="{name}" style="position:relative;width:{VIEW_W}px;height:{VIEW_H}px">')
        parts.append(node_html(tree, [0]))
        parts.append("</div>")
    parts.append(f'<pre id="out"></pre><script>{SCRIPT}</script></body></html>')
    return "".join(parts)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = os.path.join(here, "..", "tests", "data", "layout_cases.json")
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "cases.html")
        with open(src, "w") as f:
            f.write(page())
        profile = os.path.join(tmp, "profile")
        dom = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run", f"--user-data-dir={profile}",
             "--dump-dom", "file://" + src],
            check=True, capture_output=True, text=True, timeout=120).stdout
    m = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
    if not m or not m.group(1):
        sys.exit("record_layout_cases: chromium gave no boxes")
    boxes = json.loads(html.unescape(m.group(1)))
    cases = [{"name": n, "tree": t, "boxes": boxes[n]} for n, t in CASES.items()]
    # One case a line, so that a new recording diffs case by case.
    with open(target, "w") as f:
        f.write(f'{{"viewport": [{VIEW_W}, {VIEW_H}], "rem": 16, "cases": [\n')
        f.write(",\n".join(json.dumps(c, separators=(",", ":")) for c in cases))
        f.write("\n]}\n")
    print(f"record_layout_cases: {len(cases)} cases written to {os.path.normpath(target)}")


if __name__ == "__main__":
    main()
