/*
 * Creates the start population, and adds at most one herbivore and one predator per RestockWorld
 * call.
 */
#include "ecosystem.h"

#include "trees.h"

TPredator* PopulateWorld(TEnv& Env, int Scale) {
  for (int i = 0; i < 251 * Scale; ++i) Env.AddUnit(new TTree(&Env));
  for (int i = 0; i < 51 * Scale; ++i) Env.AddUnit(new THerbivore(&Env));
  TPredator* last = nullptr;
  for (int i = 0; i < 21 * Scale; ++i) {
    last = new TPredator(&Env);
    Env.AddUnit(last);
  }
  return last;
}

void RestockWorld(TEnv& Env, int Scale) {
  if (Env.CountOf(THerbivore::ClassInfo) < 30 * Scale) Env.AddUnit(new THerbivore(&Env));
  // The herbivore just added counts here: with 14 herbivores, predators are added until there are
  // 2.
  if (7 * Env.CountOf(TPredator::ClassInfo) < Env.CountOf(THerbivore::ClassInfo))
    Env.AddUnit(new TPredator(&Env));
}
