import csv
import io

import numpy as np
import pytest
import vellacor


def test_spectrum_matches_the_command_line(cli):
    rows = list(csv.DictReader(io.StringIO(
        cli("spectrum", "--b", "0.5", "--rr", "1.4", "--kmin", "4", "--kmax", "7", "--tolerance", "0.5"))))
    s = vellacor.spectrum(0.5, 1.4, kmin=4, kmax=7, tolerance=0.5)
    assert len(rows) == len(s["k"]) > 5
    assert [r["class"] for r in rows] == list(s["class"])
    assert np.array_equal([int(r["index"]) for r in rows], s["index"])
    # The CSV holds 15 significant digits.
    assert np.allclose([float(r["k"]) for r in rows], s["k"], rtol=1e-14, atol=0)


def test_classified_spectrum_matches_the_command_line(cli):
    args = ("--b", "0.6", "--rr", "1.8", "--levels", "120", "--classify", "--start-points", "256")
    rows = list(csv.DictReader(io.StringIO(cli("spectrum", *args))))
    s = vellacor.spectrum(0.6, 1.8, levels=120, classify=True, start_points=256)
    assert [r["kind"] for r in rows] == list(s["kind"])
    assert np.allclose([float(r["overlap"]) for r in rows], s["overlap"], rtol=0, atol=5e-5)
    assert np.all(np.abs(s["overlap"]) <= 1)
    assert list(s["kind"]) == ["regular" if m < 0 else "chaotic" for m in s["overlap"]]
    even = s["shares"]["even"]
    assert even["states"] == np.count_nonzero(s["class"] == "even")
    assert even["low"] <= even["share"] <= even["high"]
    classical = s["shares"]["classical"]
    assert 0 < classical["low"] <= classical["regular"] <= classical["high"] < 1


def test_the_circle_has_no_chaotic_state():
    s = vellacor.spectrum(0.6, 1.0, levels=60, classify=True, start_points=64)
    assert set(s["kind"]) == {"regular"}
    assert s["shares"]["classical"]["regular"] == 1.0


@pytest.mark.parametrize("kwargs, words", [
    (dict(levels=10, kmin=1, kmax=2), "either levels"),
    (dict(kmin=1), "go together"),
    (dict(levels=0), "levels"),
    (dict(levels=10, cls="both-ways"), "'both-ways'"),
    (dict(kmin=5, kmax=4), "kmin < kmax"),
    (dict(kmin=1, kmax=5000), "beyond"),
    (dict(levels=10, tolerance=2.0), "tolerance"),
    (dict(levels=10, classify=True, start_points=4), "start points"),
])
def test_spectrum_refuses_bad_arguments(kwargs, words):
    with pytest.raises(ValueError, match=words):
        vellacor.spectrum(0.6, 1.8, **kwargs)


def test_spectrum_refuses_tables_beyond_the_basis():
    with pytest.raises(ValueError, match="rr = 7"):
        vellacor.spectrum(0.6, 7.0, levels=10)


def test_circle_ground_state_has_the_boundary_function_of_j0():
    # psi = c J0(k r), normalised: |u| = k / (R sqrt(pi)) all round the circle.
    e = vellacor.eigenstate(0.6, 1.0, 1, "even", grid=40)
    table = vellacor.Table(0.6, 1.0)
    radius = table.R
    assert np.allclose(np.abs(e["u"]), e["k"] / (radius * np.sqrt(np.pi)), rtol=1e-9)
    assert np.all(np.diff(e["s"]) > 0)


def test_eigenstate_grid_holds_a_normalised_state():
    e = vellacor.eigenstate(0.6, 1.8, 3, "odd", grid=80)
    psi = e["psi"]
    assert np.isnan(psi).any() and np.isfinite(psi).any()
    # The midpoint rule over the grid, an independent look at the norm.
    assert abs(np.nansum(psi ** 2) * e["dx"] * e["dy"] - 1.0) < 0.03
    # Odd: psi changes sign under the mirror x -> -x.
    assert np.allclose(psi, -psi[:, ::-1], equal_nan=True, atol=1e-9)


@pytest.mark.parametrize("kwargs, words", [
    (dict(index=0), "index"),
    (dict(index=3, cls="both"), "'both'"),
    (dict(index=3, grid=2), "grid"),
])
def test_eigenstate_refuses_bad_arguments(kwargs, words):
    with pytest.raises(ValueError, match=words):
        vellacor.eigenstate(0.6, 1.8, **kwargs)


def test_husimi_of_a_deformed_state_holds_its_weight_in_the_phase_plane():
    e = vellacor.eigenstate(0.6, 1.8, 60, "even", grid=10, husimi=120)
    h = e["husimi"]
    assert h.shape == (60, 120) and np.all(h >= 0)
    table = vellacor.Table(0.6, 1.8)
    weight = h.sum() * (table.perimeter / 120) * (2.0 / 60)
    # The rest lies in the tails beyond |cos theta| = 1, about 1/sqrt(k).
    assert 0.75 < weight <= 1.0 + 1e-9


def test_husimi_is_the_eigenstates_own():
    h = vellacor.husimi(0.6, 1.8, 5, "odd", columns=40)
    e = vellacor.eigenstate(0.6, 1.8, 5, "odd", grid=8, husimi=40)
    assert np.array_equal(h, e["husimi"])


def test_level_statistics_unfold_by_the_weyl_law_of_the_class():
    # The circle of the family: A = pi R^2, L = 2 pi R, the axis 2 R.
    t = vellacor.Table(0.5, 1.0)
    r = t.perimeter / (2 * np.pi)
    area, length, axis = np.pi * r * r, t.perimeter, 2 * r
    for cls, shift, constant in (("even", -2 * axis, -1 / 24), ("odd", 2 * axis, 5 / 24)):
        st = vellacor.level_statistics(0.5, 1.0, levels=150, cls=cls, bootstrap=10)
        k = vellacor.spectrum(0.5, 1.0, levels=150, cls=cls)["k"]
        x = area * k * k / (8 * np.pi) - (length + shift) * k / (8 * np.pi) + constant
        assert st["levels"] == len(k) == 150
        assert np.allclose(st["spacings"], np.sort(np.diff(x)), rtol=0, atol=1e-9)
        assert set(st["fits"]) >= {"poisson", "wigner", "brody", "berry-robnik", "berry-robnik-brody"}
        assert "berry-robnik-classical" not in st["fits"]
    held = vellacor.level_statistics(0.6, 1.8, levels=150, classical_regular=0.123, bootstrap=10)
    assert held["fits"]["berry-robnik-classical"]["parameters"]["rho1"] == pytest.approx(0.123)


@pytest.mark.parametrize("kwargs, words", [
    (dict(levels=150, cls="both"), "one class at a time"),
    (dict(levels=150, classical_regular=1.5), "classical_regular"),
    (dict(levels=150, bootstrap=0), "bootstrap"),
    (dict(levels=20), "100"),
])
def test_level_statistics_refuses_what_it_cannot_hold(kwargs, words):
    with pytest.raises(ValueError, match=words):
        vellacor.level_statistics(0.6, 1.8, **kwargs)


def test_level_statistics_refuse_a_table_with_a_second_mirror():
    # At b = 1 each mirror class holds two classes whose levels do not repel.
    with pytest.raises(ValueError, match="y -> -y"):
        vellacor.level_statistics(1.0, 1.5, levels=150)


def test_level_statistics_match_the_command_line(cli):
    rows = list(csv.DictReader(io.StringIO(
        cli("level-statistics", "--b", "0.6", "--rr", "1.8", "--levels", "150", "--bootstrap", "10"))))
    st = vellacor.level_statistics(0.6, 1.8, levels=150, bootstrap=10)
    for row in rows:
        if row["parameter"]:
            fit = st["fits"][row["model"]]
            # The file holds 6 digits of a value and 3 of its error.
            assert float(row["value"]) == pytest.approx(fit["parameters"][row["parameter"]], rel=1e-5)
            if row["error"]:
                assert float(row["error"]) == pytest.approx(fit["errors"][row["parameter"]], rel=5e-3)
    assert {r["model"] for r in rows} == set(st["fits"])
