#include "foundation/math/runge_kutta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Integrates from x = 0 to x = span in steps of h; the largest difference from the
// closed form over the state's components at the end.
double GlobalError(const DerivativeFn& f, std::vector<float> y, float span, float h,
                   const std::vector<double>& exact) {
    const int n = static_cast<int>(y.size());
    const int steps = static_cast<int>(std::lround(span / h));
    std::vector<float> dydx(y.size());
    for (int i = 0; i < steps; ++i) {
        const float x = h * static_cast<float>(i);
        EXPECT_TRUE(f(x, y.data(), dydx.data()));
        EXPECT_EQ(1, RungeKutta4Step(y.data(), dydx.data(), n, x, h, y.data(), f));
    }
    double worst = 0;
    for (std::size_t k = 0; k < y.size(); ++k) worst = std::max(worst, std::fabs(double(y[k]) - exact[k]));
    return worst;
}

struct Case {
    const char* name;
    DerivativeFn f;
    std::vector<float> start;
    float span;
    std::vector<double> exact;
};

TEST(RungeKutta, FourthOrderErrorShrinksBySixteenWhenTheStepHalves) {
    const Case cases[] = {
        {"decay y' = -y",
         [](float, const float* y, float* d) {
             d[0] = -y[0];
             return true;
         },
         {1.0f},
         2.0f,
         {std::exp(-2.0)}},
        // y'' = -y as (position, velocity): cos and -sin.
        {"harmonic oscillator",
         [](float, const float* y, float* d) {
             d[0] = y[1];
             d[1] = -y[0];
             return true;
         },
         {1.0f, 0.0f},
         4.0f,
         {std::cos(4.0), -std::sin(4.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Steps large enough that the method's error stays far above float rounding.
        const double e1 = GlobalError(c.f, c.start, c.span, 0.5f, c.exact);
        const double e2 = GlobalError(c.f, c.start, c.span, 0.25f, c.exact);
        const double e3 = GlobalError(c.f, c.start, c.span, 0.125f, c.exact);
        EXPECT_LT(e1, 2e-2);
        // Near 16 and nearer with each halving (the larger steps are not yet quite in the
        // range where the h^4 term alone decides).
        EXPECT_NEAR(e1 / e2, 16.0, 4.0) << e1 << " " << e2;
        EXPECT_NEAR(e2 / e3, 16.0, 2.0) << e2 << " " << e3;
    }
}

TEST(RungeKutta, ConstantSlopeIsExactAndEmptySystemOnlyCallsTheDerivative) {
    int calls = 0;
    DerivativeFn one = [&](float, const float*, float* d) {
        ++calls;
        if (d) d[0] = 1.0f;
        return true;
    };
    float y = 3.0f, d = 1.0f, out = 0;
    EXPECT_EQ(1, RungeKutta4Step(&y, &d, 1, 0.0f, 0.25f, &out, one));
    EXPECT_EQ(3.25f, out);
    calls = 0;
    DerivativeFn none = [&](float, const float*, float*) {
        ++calls;
        return true;
    };
    float untouched = 42.0f;
    EXPECT_EQ(1, RungeKutta4Step(nullptr, nullptr, 0, 0.0f, 0.1f, &untouched, none));
    EXPECT_EQ(3, calls);
    EXPECT_EQ(42.0f, untouched);
}

TEST(RungeKutta, FailingDerivativeLeavesTheResultUntouched) {
    int calls = 0;
    DerivativeFn failsSecond = [&](float, const float*, float* d) {
        d[0] = 1.0f;
        return ++calls < 2;
    };
    float y = 1.0f, d = 1.0f, out = -7.0f;
    EXPECT_EQ(0, RungeKutta4Step(&y, &d, 1, 0.0f, 0.5f, &out, failsSecond));
    EXPECT_EQ(-7.0f, out);
    EXPECT_EQ(2, calls);
}

}  // namespace
