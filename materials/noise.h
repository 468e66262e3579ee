// Lattice value noise over a fixed cyclic random table: scalar and vector noise and the
// turbulence forms the material patterns and the renderer draw on.
#pragma once

#include <cstdint>

#include "foundation/math/vec3.h"

constexpr int kRandomTableSize = 499;
constexpr int kNoiseTableSize = 1000;

// The fixed table of 499 values every user of the random source draws from.
extern const float RandomTable[kRandomTableSize];
// Index of the last value handed out; 0 at program start.
extern uint32_t RandomIndex;
// 1000 noise values (null before InitNoiseTables and after FreeNoiseTables).
extern float* NoiseTable;

void SeedRandom(uint32_t index);
// Steps the index (modulo 499) and returns the entry at the new index.
float NextRandom();

// Builds the noise table from the random source seeded with 0. Non-zero on success,
// 0 when the table cannot be allocated (the program then ends).
int InitNoiseTables();
void FreeNoiseTables();

// Noise in [-0.5, 0.5) at a point. The table must exist.
float Noise3(const Vec3& point);
// Three independent noises: at P, P + 1000 and P - 1000 on every axis.
void VectorNoise(const Vec3& point, Vec3* out);
// Turbulence: octaves of noise while the octave count stays below 1 / sample size
// (one octave for every sample size, so the result is the noise at the point).
float FractalNoise1(const Vec3& point, float sampleSize);
void FractalNoise(const Vec3& point, Vec3* out, float sampleSize);
