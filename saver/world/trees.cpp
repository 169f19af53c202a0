/*
 * Registers plants and trees in the class tree; each tree redraws its radius in [1, 2.5) and its
 * place, overriding its base constructor's.
 */
#include "trees.h"

#include "env.h"
#include "seams.h"

const TUnitClass TPlant::ClassInfo{"TPlant", &TEnvUnit::ClassInfo};
const TUnitClass TTree::ClassInfo{"TTree", &TPlant::ClassInfo};

TPlant::TPlant(TEnv* W) : TEnvUnit(W) { UnitClass = &ClassInfo; }

TTree::TTree(TEnv* W) : TPlant(W) {
  UnitClass = &ClassInfo;
  Radius = 1 + 1.5 * Random();
  // The forest covers about twice the field, centred on it.
  do {
    // Random() at 0 puts X at Radius minus half the span.
    X = Radius + (2 * Random() - 0.5) * (Env->Size - 2 * Radius);
    Y = Radius + (2 * Random() - 0.5) * (Env->Size - 2 * Radius);
  } while (!Env->IsPlaceFree(this, X, Y));
}
