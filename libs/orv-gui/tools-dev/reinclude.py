#!/usr/bin/env python3
"""Rewrites `#include <orv_gui/...>` lines from the flat layout of orv_gui/ to its folders by concern.

Run from the repository root: tools-dev/reinclude.py [--outside-umbrellas] [files or folders...]
(default: libs apps bench shim). Only include lines change. Inside libs/orv-gui the exact new
path is written; with --outside-umbrellas, files outside it include the concern's public header
instead (internal and backend headers keep their exact path), one line per concern.
"""
import os
import re
import sys

FOLDERS = {
    "runtime": "clock scheduler task channel entity app application subscription platform test_app",
    "style": "style",
    "layout": "layout layout_geometry",
    "elements": "element element_context element_id element_state elements view animation "
                "image_element layer layer_element list list_element overlay overlay_element "
                "scroll scroll_element element_text",
    "text": "font text text_layout text_measure text_utf16 frame_boxes",
    "scene": "scene paint image image_cache svg",
    "input": "action keystroke key_context keymap focus dispatch input_events ime clipboard "
             "synthetic_input",
    "window": "window window_handle window_ops window_script window_surface frame script "
              "inspect_json portal portal_fake",
    "assets": "asset_cache asset_source",
    "a11y": "a11y a11y_tree",
}
# Headers the public header of their concern leaves out: internal ones, test fakes, JSON.
NOT_IN_UMBRELLA = {"window_surface", "inspect_json", "portal_fake"}

NEW = {}
for folder, names in FOLDERS.items():
    for name in names.split():
        NEW[f"orv_gui/{name}.hpp"] = (f"orv_gui/{folder}/{name}.hpp", folder)
NEW["orv_gui/detail/app_state.hpp"] = ("orv_gui/runtime/detail/app_state.hpp", None)
NEW["orv_gui/demo_input.hpp"] = ("demo/demo_input.hpp", None)

INCLUDE = re.compile(r'^(\s*#\s*include\s*)<(orv_gui/[A-Za-z0-9_/]+\.hpp)>(.*)$')


def rewrite(path, umbrellas):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    out, seen, changed = [], set(), False
    for line in lines:
        m = INCLUDE.match(line)
        if not m or m.group(2) not in NEW:
            out.append(line)
            continue
        new, folder = NEW[m.group(2)]
        name = m.group(2)[len("orv_gui/"):-len(".hpp")]
        if umbrellas and folder and name not in NOT_IN_UMBRELLA:
            new = f"orv_gui/{folder}.hpp"
        changed = True
        if new in seen:
            continue
        seen.add(new)
        out.append(f"{m.group(1)}<{new}>{m.group(3)}")
    if changed:
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(out))
    return changed


def main(argv):
    outside_umbrellas = "--outside-umbrellas" in argv
    roots = [a for a in argv if not a.startswith("--")] or ["libs", "apps", "bench", "shim"]
    for root in roots:
        walk = [(root, [], [os.path.basename(root)])] if os.path.isfile(root) else os.walk(root)
        for d, dirs, files in walk:
            dirs[:] = [x for x in dirs if x not in ("node_modules", ".git") and not x.startswith("build")]
            for fn in files:
                if not fn.endswith((".cpp", ".hpp", ".h", ".cc")):
                    continue
                path = root if os.path.isfile(root) else os.path.join(d, fn)
                inside = os.path.normpath(path).startswith("libs/orv-gui/")
                if rewrite(path, outside_umbrellas and not inside):
                    print(path)


if __name__ == "__main__":
    main(sys.argv[1:])
