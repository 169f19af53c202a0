#include "ecosystem.h"

#include "trees.h"

TPredator* PopulateWorld(TEnv& Env) {
  for (int i = 0; i < 251; ++i) Env.AddUnit(new TTree(&Env));
  for (int i = 0; i < 51; ++i) Env.AddUnit(new THerbivore(&Env));
  TPredator* last = nullptr;
  for (int i = 0; i < 21; ++i) {
    last = new TPredator(&Env);
    Env.AddUnit(last);
  }
  return last;
}

void RestockWorld(TEnv& Env) {
  if (Env.CountOf(THerbivore::ClassInfo) < 30) Env.AddUnit(new THerbivore(&Env));
  if (7 * Env.CountOf(TPredator::ClassInfo) < Env.CountOf(THerbivore::ClassInfo))
    Env.AddUnit(new TPredator(&Env));
}
