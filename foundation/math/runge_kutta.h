// One classical fourth-order Runge-Kutta step for a system of n first-order equations
// y' = f(x, y): the rigid-body dynamics advance their state with it.
#pragma once

#include <functional>

// Fills dydx (n values) with the derivative of state y at x; false when it cannot.
using DerivativeFn = std::function<bool(float x, const float* y, float* dydx)>;

// yout := the state at x + h, from y and its derivative dydx at x (arrays of n floats).
// 1, or 0 when the derivative fails or the work memory cannot be had (yout untouched).
// yout may be y itself.
int RungeKutta4Step(const float* y, const float* dydx, int n, float x, float h, float* yout,
                    const DerivativeFn& derivatives);
