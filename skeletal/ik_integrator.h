// The integrator of the inverse kinematics: forces on the handles of one chain (drag,
// damped bone springs, the mouse spring, and a constraint force pulling every bone back
// to its length) and the adaptive Cash-Karp Runge-Kutta step. 32-bit floats throughout.
#pragma once

#include "skeletal/handles.h"

using DerivativeFn = void (*)(float time, float* y, float* dydx);

// Float vector with entries low..high from pool A; null when memory runs out.
float* AllocFloatVector(int low, int high);
void FreeFloatVector(float* v, int low, int high);

// Records the chain (its first link) and the state the derivative callback works on.
void SetIKChain(IKState* state, HandleLink* first);
// The derivative callback of the chain recorded by SetIKChain; the time is ignored.
void EvaluateIKDerivatives(float time, float* y, float* dydx);
void ComputeSpringForces(IKState* state);
void ApplyConstraintForces(IKState* state);

// The bone-length constraint of a link; zero (no pull, no direction) for a link whose
// two handles coincide.
float ConstraintValue(const HandleLink* link);
float ConstraintRate(const HandleLink* link);
void ConstraintJacobian(const HandleLink* link, Vec3* startPart, Vec3* endPart);
void ConstraintJacobianRate(const HandleLink* link, Vec3* startPart, Vec3* endPart);

// One embedded fifth-order step with its error estimate. False when memory ran out
// (yOut and yError are then not to be used).
bool CashKarpStep(const float* y, const float* dydx, int count, float time, float step, float* yOut,
                  float* yError, DerivativeFn derivatives);
// One accepted step under the step-size controller. Returns 1 after a step, 0 when the
// step underflowed or memory ran out (y, time and the step outputs are then unchanged).
int IntegrateAdaptiveRK(float* y, float* dydx, int count, float* time, float stepTry, float tolerance,
                        float* error, float* stepDone, float* stepNext, DerivativeFn derivatives);
