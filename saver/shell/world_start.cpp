#include "world_start.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "ecosystem.h"

TWorldStart::~TWorldStart() {
  if (Worker.joinable()) Worker.join();
}

void TWorldStart::Build() {
  // The one seeding of the program's generator, from the time of day in ms.
  Randomize(static_cast<std::uint64_t>(std::llround(Clock.TimeOfDay() * 1000.0)));
  Env = std::make_unique<TEnv>(1000.0, Clock);
  First = PopulateWorld(*Env);
}

void TWorldStart::Start(std::function<void()> AAfter, std::function<void()> ABefore) {
  After = std::move(AAfter);
  Before = std::move(ABefore);
  Worker = std::thread([this] {
    // Work ahead only: what fails here happens again where it is needed.
    try {
      if (Before) Before();
    } catch (...) {
    }
    // The building's failure is handed to Take: it must not end the
    // program from this thread.
    try {
      Build();
    } catch (...) {
      Error = std::current_exception();
      return;
    }
    // Work ahead only: what fails here happens again where it is needed.
    try {
      if (After) After();
    } catch (...) {
    }
  });
}

std::unique_ptr<TEnv> TWorldStart::Take(TPredator*& Predator) {
  if (Worker.joinable())
    Worker.join();
  else
    Build();
  if (Error) std::rethrow_exception(Error);
  // The world's time starts when it is taken, as for one built on the spot:
  // the time the display and the driver took to start is not a step.
  Env->LastTime = Clock.Now();
  Predator = First;
  return std::move(Env);
}
