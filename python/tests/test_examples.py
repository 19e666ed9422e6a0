import os
import subprocess
import sys
from pathlib import Path

import matplotlib.image
import pytest
import vellacor

# The copies the package ships, which must be the project's examples.
EXAMPLES = vellacor.examples_folder()
SOURCES = Path(__file__).resolve().parents[2] / "examples"


def test_the_package_ships_every_example():
    shipped = {p.name: p.read_bytes() for p in EXAMPLES.iterdir() if p.is_file()}
    assert shipped == {p.name: p.read_bytes() for p in SOURCES.iterdir() if p.is_file()}
    assert "tour.ipynb" in shipped


@pytest.mark.parametrize("script, picture, size", [
    ("density_portrait.py", "density_portrait.png", (500, 800)),
    ("atlas_heatmap.py", "atlas_heatmap.png", (420, 1000)),
])
def test_example_draws_its_picture(tmp_path, script, picture, size):
    env = dict(os.environ, MPLBACKEND="Agg",
               PYTHONPATH=os.pathsep.join([str(Path(vellacor.__file__).parents[1]), os.environ.get("PYTHONPATH", "")]))
    done = subprocess.run([sys.executable, str(EXAMPLES / script), str(tmp_path)], env=env, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    pixels = matplotlib.image.imread(tmp_path / picture)
    assert pixels.shape[:2] == size
    # Not a blank canvas: the plot has many colours.
    assert len({tuple(p) for p in pixels.reshape(-1, pixels.shape[2])[::97]}) > 50
