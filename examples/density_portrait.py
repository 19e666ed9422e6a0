"""A density portrait: where 200 orbits of one table spend their bounces.

    PYTHONPATH=build/python /usr/bin/python3 examples/density_portrait.py [OUT_DIR]

The vertical axis is cos(theta), in which equal areas hold equal invariant
measure: a chaotic sea fills evenly, islands of regular motion stand out.
"""
import sys
from pathlib import Path

import matplotlib.pyplot as plt
import numpy as np
from matplotlib.colors import LogNorm

import vellacor

out = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
table = vellacor.Table(0.5, 2.0)

# 20 x 10 launches spread over the phase plane, 20,000 bounces each.
counts = vellacor.density(table, None, 20_000, 800, 500, coords="cosine", grid=(20, 10))

fig, ax = plt.subplots(figsize=(8, 5), dpi=100, layout="constrained")
image = ax.imshow(np.ma.masked_equal(counts, 0), extent=(0, table.perimeter, -1, 1), aspect="auto",
                  cmap="magma", norm=LogNorm())
for end in (table.sEnd1, table.sEnd2, table.sEnd3):
    ax.axvline(end, color="0.6", linewidth=0.5)
ax.set_xlabel("s (perimeter position)")
ax.set_ylabel(r"cos $\theta$")
ax.set_title(f"b = {table.b}, rr = {table.rr}: visits per cell")
fig.colorbar(image, ax=ax, label="visits")
fig.savefig(out / "density_portrait.png")
