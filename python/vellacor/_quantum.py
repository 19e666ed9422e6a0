"""The quantum table's calls with real signatures and numpydoc docstrings
over the compiled engine."""

from . import _vellacor
from ._api import _count, _public


@_public
def spectrum(b, rr, levels=None, kmin=None, kmax=None, cls="both", tolerance=0.001, jobs=0, classify=False,
             start_points=1024):
    """The Dirichlet levels k_n (E_n = k_n^2) of a table in the two mirror
    classes under x -> -x, as `vellacor-cli spectrum` computes them.

    Parameters
    ----------
    b, rr : float
        The table (half the top side; side-arc over bottom-arc radius).
    levels : int, optional
        The first `levels` levels of the classes asked for, together.
    kmin, kmax : float, optional
        Instead of `levels`: every level with kmin <= k <= kmax (1/length).
    cls : {"even", "odd", "both"}
        The mirror class or classes.
    tolerance : float
        A level is returned when its error is below `tolerance` times its
        class's mean spacing 4 pi / (A k).
    jobs : int
        Threads; 0 for every usable core.
    classify : bool
        Hold each state's Husimi function against the cells that the table's
        chaotic orbits visit, and compare the regular shares.
    start_points : int
        Orbits that map the chaotic region when classifying (the atlas's
        start points and classes).

    Returns
    -------
    dict of numpy.ndarray
        k (1/length), class ("even"/"odd"), error (in units of k), index
        (1-based within the class) and residual (index - 1/2 minus the
        class's Weyl count at k). With classify: overlap (M in [-1, 1], +1
        wholly on the chaotic cells), kind ("regular" where M < 0, else
        "chaotic") and shares: a dict with "even" and "odd" (states, regular,
        share, stderr, low, high, mixed_share: |M| < 0.5) and "classical"
        (regular: the phase-space (Liouville) share, stderr, low, high,
        section_regular, orbits).
    """
    return _vellacor.spectrum(b, rr, _count("levels", levels, optional=True), kmin, kmax, cls, tolerance,
                              _count("jobs", jobs), bool(classify), _count("start_points", start_points))


@_public
def eigenstate(b, rr, index, cls="even", grid=200, husimi=0, jobs=0):
    """The state of one level: its boundary function, psi inside the table
    and, if asked, its Poincare-Husimi function.

    Parameters
    ----------
    b, rr : float
        The table.
    index : int
        The level, 1-based from k = 0 within its class.
    cls : {"even", "odd"}
        The mirror class.
    grid : int
        Columns of the psi grid over the table.
    husimi : int
        N >= 4 adds the Husimi function on N columns of s by N/2 rows of
        cos theta; 0 leaves it out.
    jobs : int
        Threads; 0 for every usable core.

    Returns
    -------
    dict
        k and error (1/length), s and u (the boundary function d psi / dn
        over the perimeter, lengths and 1/length), psi (2-D, NaN outside the
        table, normalised so that the integral of psi^2 is 1) with x_min,
        y_min, dx, dy (lengths), and "husimi" when asked.
    """
    return _vellacor.eigenstate(b, rr, _count("index", index), cls, _count("grid", grid), _count("husimi", husimi),
                                _count("jobs", jobs))


@_public
def husimi(b, rr, index, cls="even", columns=400, jobs=0):
    """The Poincare-Husimi function of one level on the phase portrait's
    coordinates (s, cos theta).

    Parameters
    ----------
    b, rr : float
        The table.
    index : int
        The level, 1-based from k = 0 within its class.
    cls : {"even", "odd"}
        The mirror class.
    columns : int
        Columns of s in [0, L); rows of cos theta in [-1, 1] are half as many.
    jobs : int
        Threads; 0 for every usable core.

    Returns
    -------
    numpy.ndarray
        columns/2 rows by `columns` columns, normalised to integral 1 over s
        and cos theta.
    """
    return _vellacor.husimi(b, rr, _count("index", index), cls, _count("columns", columns), _count("jobs", jobs))


@_public
def level_statistics(b, rr, levels=None, kmin=None, kmax=None, cls="even", tolerance=0.001,
                     classical_regular=None, bootstrap=100, jobs=0):
    """Level statistics of one mirror class: spacings of the levels unfolded
    by the class's Weyl law, against the models of regular, chaotic and mixed
    systems.

    Parameters
    ----------
    b, rr : float
        The table.
    levels : int, optional
        The first `levels` levels of the class.
    kmin, kmax : float, optional
        Instead of `levels`: every level with kmin <= k <= kmax (1/length).
    cls : {"even", "odd"}
        The mirror class; the two are never mixed (their levels do not repel).
    tolerance : float
        As in `spectrum`; a level withheld for its error leaves a gap, which
        is refused.
    classical_regular : float, optional
        The classical regular share in the phase-space measure: adds the
        Berry-Robnik fit with rho_1 held at it.
    bootstrap : int
        Resamples of the spacings for the fits' errors (a fixed seed).
    jobs : int
        Threads; 0 for every usable core.

    Returns
    -------
    dict
        levels (count), spacings (unfolded, ascending), bin_edges and density
        (the histogram P(S)), lengths and number_variance (Sigma^2(L)), and
        fits: per model ("poisson", "wigner", "brody", "berry-robnik",
        "berry-robnik-classical", "berry-robnik-brody") a dict of parameters,
        their bootstrap errors, log_likelihood (per spacing) and distance
        (the largest gap between the model's and the spacings' W(S)).
    """
    return _vellacor.level_statistics(b, rr, _count("levels", levels, optional=True), kmin, kmax, cls, tolerance,
                                      classical_regular, _count("bootstrap", bootstrap), _count("jobs", jobs))
