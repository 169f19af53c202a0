// Whether the machine runs on battery, as UPower tells on the D-Bus system
// bus: its OnBattery property, read at start and again whenever UPower says
// it changed (PropertiesChanged) or UPower itself comes or goes. Without a
// system bus or without a running UPower the answer is "mains", silently.
// The connection's descriptor is waited on by the POSIX event loop
// (posix::WatchFd), so changes arrive while the loop sleeps.
#pragma once

#include <functional>
#include <memory>

namespace plat {
namespace power {

class BatteryWatch {
public:
  // Connects and reads the property; Changed runs in the event loop after
  // the answer may have changed (also when it did not).
  explicit BatteryWatch(std::function<void()> Changed);
  ~BatteryWatch();
  BatteryWatch(const BatteryWatch&) = delete;
  BatteryWatch& operator=(const BatteryWatch&) = delete;

  bool OnBattery() const { return Battery; }

private:
  struct Bus;
  void Read();
  void Ready();
  void Drop();

  std::function<void()> Changed;
  std::unique_ptr<Bus> Conn;
  int Fd = -1;
  bool Battery = false;
};

}  // namespace power
}  // namespace plat
