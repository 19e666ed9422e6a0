import os
import subprocess
import sys
from pathlib import Path

import matplotlib.image
import pytest
import vellacor

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"


@pytest.mark.parametrize("script, picture, size", [
    ("density_portrait.py", "density_portrait.png", (500, 800)),
    ("atlas_heatmap.py", "atlas_heatmap.png", (420, 1000)),
])
def test_example_draws_its_picture(tmp_path, script, picture, size):
    env = dict(os.environ, MPLBACKEND="Agg",
               PYTHONPATH=os.pathsep.join([str(Path(vellacor.__file__).parent), os.environ.get("PYTHONPATH", "")]))
    done = subprocess.run([sys.executable, str(EXAMPLES / script), str(tmp_path)], env=env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    pixels = matplotlib.image.imread(tmp_path / picture)
    assert pixels.shape[:2] == size
    # Not a blank canvas: the plot has many colours.
    assert len({tuple(p) for p in pixels.reshape(-1, pixels.shape[2])[::97]}) > 50
