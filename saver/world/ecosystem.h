// The ecosystem's population rules: who lives in a new world, and the
// top-ups after each frame that keep both species from dying out.
#pragma once

#include "creatures.h"
#include "env.h"

// The start population, in this order: 251 trees, 51 herbivores, 21
// predators. Returns the last predator made (the one the camera follows).
// Scale multiplies every count (the benchmarks' larger worlds); the saver
// always has 1.
TPredator* PopulateWorld(TEnv& Env, int Scale = 1);

// After a frame's step: a herbivore when fewer than 30 are left, then a
// predator when seven times the predators are fewer than the herbivores.
// Scale multiplies the herbivores' floor, as in PopulateWorld.
void RestockWorld(TEnv& Env, int Scale = 1);
