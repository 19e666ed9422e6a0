#pragma once

// Dense n x n solve with partial pivoting for the orbit searches' Newton steps.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Solves a x = rhs into rhs, a row-major and taken by value; false when a
// pivot falls to `singular` times the largest entry or below.
inline bool solveDense(std::vector<double> a, std::vector<double>& rhs, int n, double singular)
{
    double scale = 0;
    for (double v : a)
        scale = std::max(scale, std::fabs(v));
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        for (int r = k + 1; r < n; ++r)
            if (std::fabs(a[r * n + k]) > std::fabs(a[pivot * n + k]))
                pivot = r;
        if (!(std::fabs(a[pivot * n + k]) > singular * scale))
            return false;
        if (pivot != k) {
            for (int c = 0; c < n; ++c)
                std::swap(a[k * n + c], a[pivot * n + c]);
            std::swap(rhs[k], rhs[pivot]);
        }
        for (int r = k + 1; r < n; ++r) {
            const double f = a[r * n + k] / a[k * n + k];
            if (f == 0)
                continue;
            for (int c = k; c < n; ++c)
                a[r * n + c] -= f * a[k * n + c];
            rhs[r] -= f * rhs[k];
        }
    }
    for (int k = n - 1; k >= 0; --k) {
        for (int c = k + 1; c < n; ++c)
            rhs[k] -= a[k * n + c] * rhs[c];
        rhs[k] /= a[k * n + k];
    }
    return true;
}
