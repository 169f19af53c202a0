// Whether the machine runs on battery, as UPower tells on the D-Bus system
// bus: its OnBattery property, read at start and again whenever UPower says
// it changed (PropertiesChanged) or UPower itself comes or goes. Without a
// system bus or without a running UPower the answer is "mains", silently.
// The connection is made, and read first, on a thread of its own: a bus
// that does not answer would otherwise hold up the program for as long as
// it keeps silent. Until that first reading the answer is "mains".
// The descriptors are waited on by the POSIX event loop (posix::WatchFd), so
// the first reading and every change arrive while the loop sleeps.
#pragma once

#include <functional>
#include <memory>

namespace plat {
namespace power {

class BatteryWatch {
public:
  // Starts connecting; Changed runs in the event loop after the answer may
  // have changed (also when it did not), the first reading included.
  explicit BatteryWatch(std::function<void()> Changed);
  ~BatteryWatch();
  BatteryWatch(const BatteryWatch&) = delete;
  BatteryWatch& operator=(const BatteryWatch&) = delete;

  bool OnBattery() const { return Battery; }

private:
  struct Bus;
  struct Connecting;
  void Connected();
  void Read();
  void Ready();
  void Drop();

  std::function<void()> Changed;
  std::shared_ptr<Connecting> Pending;  // shared with the connecting thread
  std::unique_ptr<Bus> Conn;
  int Fd = -1;
  bool Battery = false;
};

}  // namespace power
}  // namespace plat
