#!/usr/bin/python3
"""Prints, as one JSON array, the accessible objects of one application as
assistive tools see them over the AT-SPI bus: role, name, text, whether it is
showing, and its box in screen coordinates. Each object names its parent's
index, so a reader can walk from a widget to what it holds.

Usage: accessible_tree.py APPLICATION-NAME
Prints [] while no application of that name is on the bus."""
import json
import sys

import pyatspi


def text_of(accessible):
    try:
        text = accessible.queryText()
    except Exception:  # no text interface
        return None
    return text.getText(0, text.characterCount)


def box_of(accessible):
    try:
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:  # no component interface
        return None
    return [extents.x, extents.y, extents.width, extents.height]


def walk(accessible, parent, nodes):
    try:
        node = {
            "parent": parent,
            "role": accessible.getRoleName(),
            "name": accessible.name or "",
            "text": text_of(accessible),
            "showing": accessible.getState().contains(pyatspi.STATE_SHOWING),
            "box": box_of(accessible),
        }
        children = list(accessible)
    except Exception:  # the object went away while being read
        return
    index = len(nodes)
    nodes.append(node)
    for child in children:
        if child is not None:
            walk(child, index, nodes)


def main():
    wanted = sys.argv[1]
    nodes = []
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == wanted:
            walk(application, -1, nodes)
            break
    json.dump(nodes, sys.stdout)


if __name__ == "__main__":
    main()
