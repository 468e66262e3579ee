/*
 * Advances the state by sampling the slope at the start (the caller's dydx), twice at the midpoint
 * and once at the end, then averaging them with weights 1, 2, 2, 1 over 6. yout is written only
 * after the last derivative call, which is why a failure leaves it alone and it may alias y.
 */
#include "foundation/math/runge_kutta.h"

#include <new>
#include <stdexcept>
#include <vector>

int RungeKutta4Step(const float* y, const float* dydx, int n, float x, float h, float* yout,
                    const DerivativeFn& derivatives) {
    if (n < 0) return 0;
    std::vector<float> yt, dyt, dym;
    try {
        yt.resize(static_cast<std::size_t>(n));
        dyt.resize(static_cast<std::size_t>(n));
        dym.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return 0;  // no work memory: the state stays where it was
    } catch (const std::length_error&) {
        return 0;  // the same: more than a vector holds (the 32-bit program's stop at 2 GB)
    }
    const float hh = h * 0.5f, xh = x + hh;
    for (int i = 0; i < n; ++i) yt[i] = y[i] + hh * dydx[i];
    if (!derivatives(xh, yt.data(), dyt.data())) return 0;
    for (int i = 0; i < n; ++i) yt[i] = y[i] + hh * dyt[i];
    if (!derivatives(xh, yt.data(), dym.data())) return 0;
    // dyt still holds the second slope; adding it to dym here frees dyt for the fourth.
    for (int i = 0; i < n; ++i) {
        yt[i] = y[i] + h * dym[i];
        dym[i] += dyt[i];
    }
    if (!derivatives(x + h, yt.data(), dyt.data())) return 0;
    const float h6 = h / 6.0f;
    for (int i = 0; i < n; ++i) yout[i] = y[i] + h6 * (dydx[i] + dyt[i] + 2.0f * dym[i]);
    return 1;
}
