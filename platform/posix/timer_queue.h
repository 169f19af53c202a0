// A form's timers in an event loop that polls: each timer has a period of at
// least one display refresh and a due time on the monotonic clock, and fires
// at most once per turn of the loop. Shared by the X11 and Wayland back ends.
#pragma once

#include <algorithm>
#include <map>
#include <vector>

namespace plat {
namespace posix {

class TimerQueue {
public:
  struct Timer {
    double Period = 0;   // ms
    double Due = 0;      // monotonic ms
    bool Frame = false;  // asks for every refresh: a back end may pace it by frames
  };

  // Starts or restarts a timer: its period is IntervalMs but never below one
  // refresh (RefreshMs), and it is first due one period after Now.
  Timer& Set(int Id, unsigned IntervalMs, double RefreshMs, double Now) {
    Timer t;
    t.Period = std::max(static_cast<double>(IntervalMs), RefreshMs);
    t.Frame = IntervalMs <= RefreshMs;
    t.Due = Now + t.Period;
    return Timers[Id] = t;
  }
  void Kill(int Id) { Timers.erase(Id); }
  // The timer set as Id; null when none is.
  Timer* Find(int Id) {
    auto it = Timers.find(Id);
    return it == Timers.end() ? nullptr : &it->second;
  }
  bool Empty() const { return Timers.empty(); }

  // The cadence rule. A timer due at Now ticks; its next due time keeps the
  // cadence (one period after the last due time) but is never in the past,
  // so a timer that fell behind has one tick pending, never a burst. False
  // (and T unchanged) when it is not due yet.
  static bool Tick(Timer& T, double Now) {
    if (T.Due > Now) return false;
    T.Due = std::max(T.Due + T.Period, Now);
    return true;
  }

  // One round: each timer set when the round starts and still set when its
  // turn comes is offered once, in the order of the ids. Stop() is asked
  // before each and ends the round when true. Ticks(Timer&, Now) decides
  // whether the timer fires (and moves its due time); then Fire(Id) runs the
  // handler, which may set or kill any timer, and Now is read afresh from
  // Clock(). False when Stop() ended the round.
  template <class StopFn, class TicksFn, class FireFn, class ClockFn>
  bool Round(double Now, StopFn Stop, TicksFn Ticks, FireFn Fire, ClockFn Clock) {
    std::vector<int> ids;
    ids.reserve(Timers.size());
    for (auto& kv : Timers) ids.push_back(kv.first);
    for (int id : ids) {
      if (Stop()) return false;
      auto it = Timers.find(id);
      if (it == Timers.end()) continue;
      if (!Ticks(it->second, Now)) continue;
      Fire(id);
      Now = Clock();
    }
    return true;
  }
  // The round with the cadence rule for every timer.
  template <class StopFn, class FireFn, class ClockFn>
  bool Round(double Now, StopFn Stop, FireFn Fire, ClockFn Clock) {
    return Round(Now, Stop, [](Timer& T, double At) { return Tick(T, At); }, Fire, Clock);
  }

  // Lowers NextDue to the earliest due time of any timer.
  void Earliest(double& NextDue) const {
    for (auto& kv : Timers) NextDue = std::min(NextDue, kv.second.Due);
  }

  // Every timer, for a back end that waits on some of them in its own way.
  const std::map<int, Timer>& All() const { return Timers; }

private:
  std::map<int, Timer> Timers;
};

}  // namespace posix
}  // namespace plat
