#!/usr/bin/env python3
"""Circles among the includes of a source folder (default Codes/), read two ways: between files,
and between units (a header and its source as one node, which is how the code reads). Prints
each circle found and exits 1 if there is one. Only quoted includes under the project root count."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def graph(folder):
    edges = {}
    for dirpath, _, names in os.walk(os.path.join(ROOT, folder)):
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), ROOT)
            with open(os.path.join(ROOT, path), encoding="utf-8") as f:
                targets = [t for t in INCLUDE.findall(f.read()) if t.startswith(folder + "/")]
            edges[path] = targets
    return edges


def cycles(edges):
    found, state, stack = [], {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in edges.get(node, ()):
            if state.get(nxt) == 1:
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt in edges and not state.get(nxt):
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if not state.get(node):
            visit(node)
    return found


def units(edges):
    unit = lambda p: os.path.splitext(p)[0]
    out = {}
    for path, targets in edges.items():
        out.setdefault(unit(path), set()).update(unit(t) for t in targets if unit(t) != unit(path))
    return {k: sorted(v) for k, v in out.items()}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "Codes"
    files = graph(folder)
    bad = False
    for what, g in (("files", files), ("units (header + source)", units(files))):
        found = cycles(g)
        print(f"{folder}: {len(g)} {what}, {len(found)} circle(s)")
        for c in found:
            print("  " + " -> ".join(c))
        bad |= bool(found)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
