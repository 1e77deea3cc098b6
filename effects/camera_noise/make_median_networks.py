#!/usr/bin/env python3
"""Writes median_networks.h: straight-line min/max networks for the median
of a window whose columns are each sorted: square windows of every side
up to 2 * MEDIAN_NETWORK_MAX_HALF + 1, and for the border of the sides up
to 2 * MEDIAN_NETWORK_BORDER_MAX_HALF + 1 every window clipped to rows x
columns (the mean of the two middle values, rounded down, for an even
count). Also sorting networks for 2 values up to the largest side. Both
limits are read from median_network.h, their one place.

    python3 effects/camera_noise/make_median_networks.py > effects/camera_noise/median_networks.h

The columns are merged pairwise with Batcher's odd-even merge (lists padded
with +inf to a power of two). After each merge, elements that cannot reach
the middle ranks become +inf or -inf (see prune_ranks); those constants are
folded away, and only the operations the middle ranks depend on are written
out. The networks are exact for any values, and the tests hold them to a
plain sort.
"""

import itertools
import os
import re
import sys

INF, NINF = "+inf", "-inf"


def header_limit(name):
    """An enum constant of median_network.h, beside this script."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "median_network.h")
    with open(path) as f:
        found = re.search(r"\b%s = (\d+)\b" % name, f.read())
    if not found:
        sys.exit("%s: no %s" % (path, name))
    return int(found.group(1))


# Square windows with networks (larger ones are faster with the sliding
# histogram), and the sides whose clipped windows at the border have
# networks too: every rectangle of rows x columns from half + 1 to the side.
NETWORK_SIDES = tuple(2 * h + 1 for h in range(1, header_limit("MEDIAN_NETWORK_MAX_HALF") + 1))
BORDER_SIDES = tuple(2 * h + 1 for h in range(1, header_limit("MEDIAN_NETWORK_BORDER_MAX_HALF") + 1))


class Net:
    def __init__(self):
        self.ops = []  # (name, op, a, b)

    def op(self, kind, a, b):
        if kind == "min":
            if a == INF: return b
            if b == INF: return a
            if a == NINF or b == NINF: return NINF
        else:
            if a == NINF: return b
            if b == NINF: return a
            if a == INF or b == INF: return INF
        if a == b:
            return a
        name = "t%d" % len(self.ops)
        self.ops.append((name, kind, a, b))
        return name

    def ce(self, w, i, j):
        lo, hi = self.op("min", w[i], w[j]), self.op("max", w[i], w[j])
        w[i], w[j] = lo, hi


def batcher_merge(net, w, lo, n, r):
    """Batcher's odd-even merge of w[lo:lo+n], two sorted halves, step r."""
    m = r * 2
    if m < n:
        batcher_merge(net, w, lo, n, m)
        batcher_merge(net, w, lo + r, n, m)
        for i in range(lo + r, lo + n - r, m):
            net.ce(w, i, i + r)
    else:
        net.ce(w, lo, lo + r)


def merge(net, a, b):
    size = 1
    while size < max(len(a), len(b)):
        size *= 2
    w = a + [INF] * (size - len(a)) + b + [INF] * (size - len(b))
    batcher_merge(net, w, 0, 2 * size, 1)
    return w[:len(a) + len(b)]


def prune_ranks(lst, total, lo, hi):
    """An element of a sorted sub-list with more than `hi` elements known
    below it is at or above rank hi of all `total`, and raising it to +inf
    leaves ranks lo to hi as they are; one with more than total - 1 - lo
    known above it becomes -inf."""
    out = []
    for k, v in enumerate(lst):
        if k > hi:
            v = INF
        elif len(lst) - 1 - k > total - 1 - lo:
            v = NINF
        out.append(v)
    return out


def rect_network(rows, cols, order):
    """The ranks that make the median of `cols` sorted columns of `rows`:
    the middle one, or the two middle ones of an even count."""
    net = Net()
    total = rows * cols
    ranks = [total // 2] if total % 2 else [total // 2 - 1, total // 2]
    lists = {c: ["c(%d, %d)" % (c, r) for r in range(rows)] for c in range(cols)}

    def build(tree):
        if isinstance(tree, int):
            return lists[tree]
        return prune_ranks(merge(net, build(tree[0]), build(tree[1])), total, ranks[0], ranks[-1])

    merged = build(order)
    outs = [merged[r] for r in ranks]
    # Keep what the ranks depend on.
    live, keep = set(outs), []
    for name, kind, a, b in reversed(net.ops):
        if name in live:
            keep.append((name, kind, a, b))
            live.update((a, b))
    return list(reversed(keep)), outs


def median_network(n, order):
    ops, outs = rect_network(n, n, order)
    return ops, outs[0]


def trees(items):
    """Every way of merging the columns pairwise (as nested pairs)."""
    if len(items) == 1:
        yield items[0]
        return
    for i, j in itertools.combinations(range(len(items)), 2):
        rest = [x for k, x in enumerate(items) if k not in (i, j)]
        for t in trees(rest + [(items[i], items[j])]):
            yield t


def balanced(cols):
    if len(cols) == 1:
        return cols[0]
    h = (len(cols) + 1) // 2
    return (balanced(cols[:h]), balanced(cols[h:]))


def best_rect(rows, cols):
    candidates = [balanced(list(range(cols)))]
    if cols <= 5:
        candidates += list(trees(list(range(cols))))
    best = None
    for order in candidates:
        ops, outs = rect_network(rows, cols, order)
        if best is None or len(ops) < len(best[0]):
            best = (ops, outs)
    return best


def best_network(n):
    ops, outs = best_rect(n, n)
    return ops, outs[0]


def sort_network(n):
    """A full sorting network for n values (Batcher's, padded, folded)."""
    net = Net()
    lists = [["v[%d]" % i] for i in range(n)]
    while len(lists) > 1:
        nxt = [merge(net, lists[i], lists[i + 1]) for i in range(0, len(lists) - 1, 2)]
        if len(lists) % 2:
            nxt.append(lists[-1])
        lists = nxt
    return net.ops, lists[0]


def main():
    w = sys.stdout.write
    w("// Written by make_median_networks.py; do not edit.\n")
    w("//\n// median_network_N: the median of an N x N window from its N columns, each\n")
    w("// sorted ascending; c(column, rank) gives a value. sort_network_N sorts\n")
    w("// v[0..N-1] ascending in place. Ops supplies min and max for its value type\n")
    w("// V (a byte, or a vector of bytes lane by lane), and mean_down, the mean of\n")
    w("// two values rounded down.\n")
    w("#pragma once\n")
    w("\n// The limits of median_network.h these were written for.\n")
    w("enum { MEDIAN_NETWORKS_MAX_HALF = %d, MEDIAN_NETWORKS_BORDER_MAX_HALF = %d };\n"
      % (max(NETWORK_SIDES) // 2, max(BORDER_SIDES) // 2))
    for n in range(2, max(NETWORK_SIDES) + 1):
        ops, out = sort_network(n)
        w("\ntemplate <class Ops, class V>\ninline void sort_network_%d(V* v)\n{\n" % n)
        for name, kind, a, b in ops:
            w("    const V %s = Ops::%s(%s, %s);\n" % (name, kind, a, b))
        for i, name in enumerate(out):
            # Each output is a new value, or its own input left in place.
            assert name.startswith("t") or name == "v[%d]" % i
            if name != "v[%d]" % i:
                w("    v[%d] = %s;\n" % (i, name))
        w("}\n")
    for n in NETWORK_SIDES:
        ops, out = best_network(n)
        w("\n// %d operations.\n" % len(ops))
        w("template <class Ops, class Column>\ninline typename Ops::V median_network_%d(Column c)\n{\n" % n)
        for name, kind, a, b in ops:
            w("    const typename Ops::V %s = Ops::%s(%s, %s);\n" % (name, kind, a, b))
        w("    return %s;\n}\n" % out)

    # The clipped windows of the border.
    rects = []
    for n in BORDER_SIDES:
        half = n // 2
        for rows in range(half + 1, n + 1):
            for cols in range(half + 1, n + 1):
                if (rows, cols) in rects or (rows == cols and rows in NETWORK_SIDES):
                    continue
                ops, outs = best_rect(rows, cols)
                rects.append((rows, cols))
                w("\n// %d x %d, %d operations.\n" % (rows, cols, len(ops)))
                w("template <class Ops, class Column>\ninline typename Ops::V median_rect_%d_%d(Column c)\n{\n"
                  % (rows, cols))
                for name, kind, a, b in ops:
                    w("    const typename Ops::V %s = Ops::%s(%s, %s);\n" % (name, kind, a, b))
                if len(outs) == 1:
                    w("    return %s;\n}\n" % outs[0])
                else:
                    w("    return Ops::mean_down(%s, %s);\n}\n" % tuple(outs))
    w("\n// sort_network_N and median_network_N for an N known when compiling.\n")
    w("template <class Ops, int N, class V>\ninline void sort_network_of(V* v)\n{\n")
    for n in range(2, max(NETWORK_SIDES) + 1):
        w("    %sif constexpr (N == %d)\n        sort_network_%d<Ops>(v);\n" % ("" if n == 2 else "else ", n, n))
    w("    else\n        static_assert(N != N, \"no sorting network of this size\");\n}\n")
    w("\ntemplate <class Ops, int N, class Column>\ninline typename Ops::V median_network_of(Column c)\n{\n")
    for n in NETWORK_SIDES:
        w("    %sif constexpr (N == %d)\n        return median_network_%d<Ops>(c);\n"
          % ("" if n == NETWORK_SIDES[0] else "else ", n, n))
    w("    else\n        static_assert(N != N, \"no median network of this side\");\n}\n")
    w("\n// sort_network_N for n from 1 to %d.\n" % max(NETWORK_SIDES))
    w("template <class Ops, class V>\ninline void sort_network(int n, V* v)\n{\n    switch (n) {\n")
    for n in range(2, max(NETWORK_SIDES) + 1):
        w("    case %d:\n        sort_network_%d<Ops>(v);\n        break;\n" % (n, n))
    w("    default:\n        break;\n    }\n}\n")
    w("\n// The median of a window clipped to `rows` x `cols` (sorted columns; the\n")
    w("// mean of the two middle values, rounded down, for an even count), for the\n")
    w("// borders of the sides %s.\n" % ", ".join(map(str, BORDER_SIDES)))
    w("template <class Ops, class Column>\ninline typename Ops::V median_rect(int rows, int cols, Column c)\n{\n")
    w("    switch (rows * 16 + cols) {\n")
    for rows, cols in rects:
        w("    case %d:\n        return median_rect_%d_%d<Ops>(c);\n" % (rows * 16 + cols, rows, cols))
    for n in NETWORK_SIDES:
        if n <= max(BORDER_SIDES):
            w("    case %d:\n        return median_network_%d<Ops>(c);\n" % (n * 16 + n, n))
    w("    default:\n        return c(0, 0);\n    }\n}\n")


if __name__ == "__main__":
    main()
