"""Billiards in the circular trapezoid: the engine of Vellacor."""

from dataclasses import dataclass
from pathlib import Path as _Path
from typing import Iterator as _Iterator
from typing import Literal as _Literal
from typing import Optional as _Optional
from typing import Sequence as _Sequence
from typing import Tuple as _Tuple
from typing import Union as _Union
from typing import overload as _overload

import numpy as _np
import numpy.typing as _npt

from . import plot as plot

__version__: str
__all__: list[str]

_Points = _Union[_npt.ArrayLike, _Sequence[_Tuple[float, float]]]
_Floats = _npt.NDArray[_np.float64]
_Hole = _Union[_Tuple[float, float], _Sequence[_Tuple[float, float]]]

class Table:
    """The circular trapezoid of half top side b and radius ratio rr."""

    def __init__(self, b: float, rr: float) -> None: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    @property
    def b(self) -> float: ...
    @property
    def rr(self) -> float: ...
    @property
    def bottom_corner_angle(self) -> float: ...
    @property
    def top_half_angle(self) -> float: ...
    @property
    def side_half_angle(self) -> float: ...
    @property
    def bottom_half_angle(self) -> float: ...
    @property
    def leg_tilt(self) -> float: ...
    @property
    def top_radius(self) -> float: ...
    @property
    def side_radius(self) -> float: ...
    @property
    def bottom_radius(self) -> float: ...
    @property
    def top_centre(self) -> _Tuple[float, float]: ...
    @property
    def left_centre(self) -> _Tuple[float, float]: ...
    @property
    def bottom_centre(self) -> _Tuple[float, float]: ...
    @property
    def right_centre(self) -> _Tuple[float, float]: ...
    @property
    def corner1(self) -> _Tuple[float, float]: ...
    @property
    def corner2(self) -> _Tuple[float, float]: ...
    @property
    def corner3(self) -> _Tuple[float, float]: ...
    @property
    def corner4(self) -> _Tuple[float, float]: ...
    @property
    def corner2_s(self) -> float: ...
    @property
    def corner3_s(self) -> float: ...
    @property
    def corner4_s(self) -> float: ...
    @property
    def perimeter(self) -> float: ...
    @property
    def area(self) -> float: ...
    @property
    def mean_chord(self) -> float: ...
    @_overload
    def point(self, s: float) -> _Tuple[float, float]: ...
    @_overload
    def point(self, s: _npt.ArrayLike) -> _Floats: ...
    @_overload
    def launch(self, s: float, theta: float, *, degrees: bool = False) -> StartState: ...
    @_overload
    def launch(self, s: _npt.ArrayLike, theta: _npt.ArrayLike, *, degrees: bool = False) -> list[StartState]: ...
    def boundary(self, n: int = 400) -> _Floats: ...
    def corner_thetas(self, s: _npt.ArrayLike) -> _Floats: ...

class OrbitState:
    """The ball between two bounces of a run; orbit(table, state=...) continues it."""

    @property
    def bounces(self) -> int: ...
    @property
    def table(self) -> Table: ...
    @property
    def s(self) -> float: ...
    @property
    def theta(self) -> float: ...

@dataclass(frozen=True)
class StartState:
    s: float
    theta: float
    x: float
    y: float
    vx: float
    vy: float
    tx: float
    ty: float

@dataclass(frozen=True)
class PeriodicOrbit:
    found: bool
    period: _Optional[int]
    counts: _Optional[_Tuple[int, int, int]]
    trace: _Optional[float]
    m11: _Optional[float]
    m12: _Optional[float]
    m21: _Optional[float]
    m22: _Optional[float]
    stability: _Optional[_Literal["hyperbolic", "inverse hyperbolic", "parabolic", "elliptic"]]
    grazes: bool
    text: _Optional[str] = ...

@dataclass(frozen=True)
class Lyapunov:
    exponent: float
    stderr: float
    mean_chord: float
    exponent_per_length: float
    bounces: int

@dataclass(frozen=True)
class ChaoticFraction:
    lambda_max: float
    lambda_mean: float
    lambda_stderr: float
    chaotic_orbits: int
    chaotic_fraction: float
    chaotic_fraction_stderr: float
    lambda_per_length: float
    ks_entropy: float
    ks_entropy_per_length: float
    failed_orbits: int
    doubtful_orbits: int
    chaotic_fraction_low: float
    chaotic_fraction_high: float

@dataclass(frozen=True)
class TwoBounceOrbit:
    s: float
    chord: float
    trace: float

@dataclass(frozen=True, eq=False)
class ClosedOrbit:
    period: int
    rotation: str
    kind: str
    code: str
    length: float
    trace: float
    orbit_class: str
    residue: float
    corner: bool
    residual: float
    s: _Floats
    theta: _Floats
    mirror: bool = ...

@dataclass(frozen=True, eq=False)
class PeriodicOrbits:
    orbits: _Tuple[ClosedOrbit, ...]
    missing: tuple = ...
    def __iter__(self) -> _Iterator[ClosedOrbit]: ...
    def __len__(self) -> int: ...
    def __getitem__(self, i: int) -> ClosedOrbit: ...
    def to_pandas(self) -> object: ...

@dataclass(frozen=True, eq=False)
class Atlas:
    b: _Floats
    rr: _Floats
    perimeter: _Floats
    lambda_max: _Floats
    lambda_mean: _Floats
    lambda_stderr: _Floats
    chaotic_orbits: _npt.NDArray[_np.int32]
    chaotic_fraction: _Floats
    trace_vertical: _Floats
    trace_horizontal: _Floats
    chaotic_fraction_stderr: _Floats
    lambda_per_length: _Floats
    ks_entropy: _Floats
    ks_entropy_per_length: _Floats
    failed_orbits: _npt.NDArray[_np.int32]
    chaotic_fraction_low: _Floats
    chaotic_fraction_high: _Floats
    def __getitem__(self, column: str) -> _npt.NDArray[_np.generic]: ...
    def keys(self) -> _Tuple[str, ...]: ...
    def to_pandas(self) -> object: ...

@dataclass(frozen=True, eq=False)
class Escape:
    table: Table
    hole: _Tuple[_Tuple[float, float], ...]
    times: _npt.NDArray[_np.int64]
    max_bounces: int
    survival: _Floats
    rate: float
    rate_error: float
    fit_range: _Optional[_Tuple[int, int]]
    why: str
    @property
    def hole_length(self) -> float: ...
    @property
    def escaped(self) -> _npt.NDArray[_np.bool_]: ...

def orbit(
    table: Table,
    s: _Optional[float] = None,
    theta: _Optional[float] = None,
    bounces: _Optional[int] = None,
    *,
    degrees: bool = False,
    state: _Optional[OrbitState] = None,
    return_state: bool = False,
) -> _Union[_Floats, _Tuple[_Floats, OrbitState]]: ...
def periodic(
    table: Table, s: float, theta: float, tolerance: float = 0.05, period: int = 0, *, degrees: bool = False
) -> PeriodicOrbit: ...
def growth_series(
    table: Table,
    s: float,
    theta: float,
    block_size: int = 500,
    blocks: int = 100,
    tolerance: float = 0.05,
    period: int = 0,
    *,
    degrees: bool = False,
) -> _Floats: ...
def lyapunov(
    table: Table, s: float, theta: float, bounces: int = 1000000, transient: int = 1000, *, degrees: bool = False
) -> Lyapunov: ...
def chaotic_fraction(
    table: Table, start_points: int = 256, bounces: int = 20000, transient: int = 1000, threshold: float = 0.003
) -> ChaoticFraction: ...
def two_bounce_traces(table: Table) -> dict[str, TwoBounceOrbit]: ...
def atlas(
    b_values: _Sequence[float],
    rr_values: _Sequence[float],
    start_points: int = 256,
    bounces: int = 20000,
    transient: int = 1000,
    threshold: float = 0.003,
    jobs: int = 0,
) -> Atlas: ...
def density(
    table: Table,
    start_points: _Optional[_Points],
    bounces: int,
    width: int,
    height: int,
    window: _Optional[_Sequence[float]] = None,
    coords: _Literal["angle", "cosine"] = "angle",
    *,
    degrees: bool = False,
    grid: _Optional[_Tuple[int, int]] = None,
    jobs: int = 0,
    normalised: bool = False,
) -> _npt.NDArray[_Union[_np.uint32, _np.float64]]: ...
def periodic_orbits(table: Table, max_period: int, search: _Optional[int] = None) -> PeriodicOrbits: ...
def ensemble(
    table: Table,
    starts: _npt.ArrayLike,
    bounces: int,
    *,
    keep: _Literal["positions", "last"] = "positions",
    max_memory: int = 2**31,
    jobs: int = 0,
) -> _Floats: ...
def escape_times(table: Table, hole: _Hole, starts: _npt.ArrayLike, max_bounces: int, *, jobs: int = 0) -> Escape: ...
def hole_starts(table: Table, hole: _Hole, n: int, *, seed: int = 0) -> _Floats: ...
def spectrum(b: float, rr: float, levels: _Optional[int] = None, kmin: _Optional[float] = None,
             kmax: _Optional[float] = None, cls: str = "both", tolerance: float = 0.001,
             jobs: int = 0, classify: bool = False, start_points: int = 1024) -> dict[str, object]: ...
def eigenstate(b: float, rr: float, index: int, cls: str = "even", grid: int = 200, husimi: int = 0,
               jobs: int = 0) -> dict[str, object]: ...
def husimi(b: float, rr: float, index: int, cls: str = "even", columns: int = 400,
           jobs: int = 0) -> _npt.NDArray[_np.float64]: ...
def level_statistics(b: float, rr: float, levels: _Optional[int] = None, kmin: _Optional[float] = None,
                     kmax: _Optional[float] = None, cls: str = "even", tolerance: float = 0.001,
                     classical_regular: _Optional[float] = None, bootstrap: int = 100,
                     jobs: int = 0) -> dict[str, object]: ...
def examples_folder() -> _Path: ...
