// The world a run starts with: the program's generator seeded once from the
// time of day, the ground and its snowfall (TEnv), and the first population.
// The program starts building it on a thread of its own before it opens the
// display, so that the world is ready when the GL driver has loaded; the
// main window takes it (and waits for it when needed) before making its
// renderer. Without Start, Take builds it on the spot.
//
// The world is the same either way: one thread seeds, builds and populates,
// in that order, and nothing else draws from the generator until Take has
// joined it (the display, the form and the settings draw nothing).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "creatures.h"
#include "env.h"
#include "seams.h"

class TWorldStart {
public:
  // Clock: the world's clock for its whole life, read by the building
  // thread too (the production clock may be read from any thread).
  explicit TWorldStart(TClock& Clock) : Clock(Clock) {}
  // Waits for a building that was started and never taken.
  ~TWorldStart();
  TWorldStart(const TWorldStart&) = delete;
  TWorldStart& operator=(const TWorldStart&) = delete;

  // Starts building on a thread of its own, with Before run there first and
  // After once the world is built (work that the start would otherwise wait
  // for: Before's is needed sooner than the world, After's later; neither
  // may draw from the generator, and what they throw is dropped). Once only,
  // before Take.
  void Start(std::function<void()> After = nullptr, std::function<void()> Before = nullptr);
  // The world and its first predator; waits for the building thread, or
  // builds here when none was started. Once only. What the building threw,
  // it throws.
  std::unique_ptr<TEnv> Take(TPredator*& Predator);

private:
  void Build();

  TClock& Clock;
  std::thread Worker;
  std::function<void()> After;
  std::function<void()> Before;
  std::unique_ptr<TEnv> Env;
  TPredator* First = nullptr;
  std::exception_ptr Error;
};
