// UPower's OnBattery over libdbus (battery_upower.h).
// The reading is a blocking Properties.Get of one second at most, made at
// start (on the connecting thread) and when UPower announces a change; it
// never starts UPower (no activation): a UPower that is not running reads as
// mains until it appears on the bus. The bus never ends the process when it
// goes away (libdbus would by default). The connecting thread is never
// waited for: a watch that ends first leaves it to close what it made.
// libdbus is loaded on first use, not linked: without it (it is only
// recommended by the package) the saver runs on, paced as on mains, and says
// so once on stderr.
// Depends on: libdbus-1 (loaded at run time, its headers at build time),
// posix_loop (WatchFd).
#include "battery_upower.h"

#include <dbus/dbus.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "posix_loop.h"
#include "shared_lib.h"

namespace plat {
namespace power {
namespace {

const char kService[] = "org.freedesktop.UPower";
const char kPath[] = "/org/freedesktop/UPower";
const char kProps[] = "org.freedesktop.DBus.Properties";

// The libdbus calls used here.
#define SNOWMERE_DBUS_CALLS(X)                 \
  X(dbus_bus_add_match)                        \
  X(dbus_bus_get_private)                      \
  X(dbus_connection_close)                     \
  X(dbus_connection_get_dispatch_status)       \
  X(dbus_connection_get_is_connected)          \
  X(dbus_connection_get_unix_fd)               \
  X(dbus_connection_pop_message)               \
  X(dbus_connection_read_write)                \
  X(dbus_connection_send_with_reply_and_block) \
  X(dbus_connection_set_exit_on_disconnect)    \
  X(dbus_connection_unref)                     \
  X(dbus_error_free)                           \
  X(dbus_error_init)                           \
  X(dbus_message_append_args)                  \
  X(dbus_message_get_args)                     \
  X(dbus_message_is_signal)                    \
  X(dbus_message_iter_get_arg_type)            \
  X(dbus_message_iter_get_basic)               \
  X(dbus_message_iter_init)                    \
  X(dbus_message_iter_next)                    \
  X(dbus_message_iter_recurse)                 \
  X(dbus_message_new_method_call)              \
  X(dbus_message_set_auto_start)               \
  X(dbus_message_unref)

struct DbusApi {
  SNOWMERE_DBUS_CALLS(SNOWMERE_CALL_POINTER)
};

// libdbus's calls, loaded once; null (said once on stderr) when the library
// or one of its calls is missing.
const DbusApi* Dbus() {
  auto fill = [](posix::SharedLib& L, DbusApi& T) { SNOWMERE_DBUS_CALLS(SNOWMERE_CALL_GET) };
  return posix::LoadCalls<DbusApi>("libdbus-1.so.3", "no battery pacing, the power source is unknown", fill);
}

// The boolean inside a variant; false when it holds no boolean.
bool VariantBool(DBusMessageIter& Variant, bool& Out) {
  const DbusApi* D = Dbus();
  if (D->dbus_message_iter_get_arg_type(&Variant) != DBUS_TYPE_VARIANT) return false;
  DBusMessageIter inner;
  D->dbus_message_iter_recurse(&Variant, &inner);
  if (D->dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_BOOLEAN) return false;
  dbus_bool_t b = FALSE;
  D->dbus_message_iter_get_basic(&inner, &b);
  Out = b != FALSE;
  return true;
}

// UPower's OnBattery on connection C; false (mains) when it cannot be read.
bool ReadOnBattery(DBusConnection* C) {
  const DbusApi* D = Dbus();
  DBusMessage* m = D->dbus_message_new_method_call(kService, kPath, kProps, "Get");
  if (!m) return false;
  const char* iface = kService;
  const char* prop = "OnBattery";
  D->dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
  D->dbus_message_set_auto_start(m, FALSE);
  DBusError err;
  D->dbus_error_init(&err);
  DBusMessage* reply = D->dbus_connection_send_with_reply_and_block(C, m, 1000, &err);
  D->dbus_message_unref(m);
  D->dbus_error_free(&err);
  if (!reply) return false;
  DBusMessageIter it;
  bool b = false;
  const bool battery = D->dbus_message_iter_init(reply, &it) && VariantBool(it, b) && b;
  D->dbus_message_unref(reply);
  return battery;
}

}  // namespace

struct BatteryWatch::Bus {
  DBusConnection* C = nullptr;
  ~Bus() {
    if (!C) return;
    const DbusApi* D = Dbus();
    D->dbus_connection_close(C);
    D->dbus_connection_unref(C);
  }
};

// What the connecting thread hands over: the connection and its first
// reading, and a byte on Wake when they are ready.
struct BatteryWatch::Connecting {
  std::mutex M;
  bool Abandoned = false;  // the watch is gone: nobody reads Wake
  std::unique_ptr<Bus> Conn;
  bool Battery = false;
  int Wake[2] = {-1, -1};
  ~Connecting() {
    for (int fd : Wake)
      if (fd >= 0) close(fd);
  }
};

BatteryWatch::BatteryWatch(std::function<void()> AChanged) : Changed(std::move(AChanged)) {
  auto p = std::make_shared<Connecting>();
  if (pipe2(p->Wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  Pending = p;
  posix::WatchFd(p->Wake[0], [this] { Connected(); });
  try {
    std::thread([p] {
      std::unique_ptr<Bus> conn;
      bool battery = false;
      if (const DbusApi* D = Dbus()) {
        DBusError err;
        D->dbus_error_init(&err);
        // A private connection: nobody else in the process shares or closes it.
        DBusConnection* c = D->dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
        D->dbus_error_free(&err);
        if (c) {
          conn = std::make_unique<Bus>();
          conn->C = c;
          D->dbus_connection_set_exit_on_disconnect(c, FALSE);
          // Without an error argument the rules are sent without waiting for
          // the bus's answer.
          D->dbus_bus_add_match(c,
                                "type='signal',sender='org.freedesktop.UPower',path='/org/freedesktop/UPower',"
                                "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
                                nullptr);
          D->dbus_bus_add_match(c,
                                "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                "member='NameOwnerChanged',arg0='org.freedesktop.UPower'",
                                nullptr);
          battery = ReadOnBattery(c);
        }
      }
      std::lock_guard<std::mutex> lock(p->M);
      // Abandoned, the connection closes here as conn goes.
      if (p->Abandoned) return;
      p->Conn = std::move(conn);
      p->Battery = battery;
      if (write(p->Wake[1], "", 1) < 0) {
        // Cannot happen on a fresh empty pipe; the reading is then lost (mains).
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread: no battery pacing, as without a bus.
    Drop();
  }
}

BatteryWatch::~BatteryWatch() { Drop(); }

void BatteryWatch::Connected() {
  std::shared_ptr<Connecting> p = std::move(Pending);
  if (!p) return;
  posix::UnwatchFd(p->Wake[0]);
  {
    std::lock_guard<std::mutex> lock(p->M);
    Conn = std::move(p->Conn);
    Battery = p->Battery;
  }
  const DbusApi* D = Dbus();
  if (!Conn || !D->dbus_connection_get_unix_fd(Conn->C, &Fd)) {
    Drop();
    return;
  }
  posix::WatchFd(Fd, [this] { Ready(); });
  // Signals that came during the first reading wait in the queue, not on
  // the descriptor.
  if (D->dbus_connection_get_dispatch_status(Conn->C) == DBUS_DISPATCH_DATA_REMAINS) Ready();
  // The first reading: until now the answer was mains.
  if (Changed) Changed();
}

void BatteryWatch::Drop() {
  if (Pending) {
    posix::UnwatchFd(Pending->Wake[0]);
    std::lock_guard<std::mutex> lock(Pending->M);
    Pending->Abandoned = true;
  }
  Pending.reset();
  if (Fd >= 0) posix::UnwatchFd(Fd);
  Fd = -1;
  Conn.reset();
  Battery = false;
}

void BatteryWatch::Read() { Battery = ReadOnBattery(Conn->C); }

void BatteryWatch::Ready() {
  const DbusApi* D = Dbus();
  DBusConnection* c = Conn->C;
  D->dbus_connection_read_write(c, 0);
  bool news = false;
  while (DBusMessage* m = D->dbus_connection_pop_message(c)) {
    if (D->dbus_message_is_signal(m, kProps, "PropertiesChanged")) {
      // (s interface, a{sv} changed, as invalidated)
      DBusMessageIter it;
      const char* iface = nullptr;
      if (D->dbus_message_iter_init(m, &it) && D->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
        D->dbus_message_iter_get_basic(&it, &iface);
      }
      if (iface && std::strcmp(iface, kService) == 0) {
        bool found = false, reread = false;
        if (D->dbus_message_iter_next(&it) && D->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
          DBusMessageIter dict;
          for (D->dbus_message_iter_recurse(&it, &dict); D->dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
               D->dbus_message_iter_next(&dict)) {
            DBusMessageIter entry;
            D->dbus_message_iter_recurse(&dict, &entry);
            const char* name = nullptr;
            if (D->dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
            D->dbus_message_iter_get_basic(&entry, &name);
            bool b = false;
            if (std::strcmp(name, "OnBattery") == 0 && D->dbus_message_iter_next(&entry) && VariantBool(entry, b)) {
              Battery = b;
              found = true;
            }
          }
          if (D->dbus_message_iter_next(&it) && D->dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
            DBusMessageIter names;
            for (D->dbus_message_iter_recurse(&it, &names); D->dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
                 D->dbus_message_iter_next(&names)) {
              const char* name = nullptr;
              D->dbus_message_iter_get_basic(&names, &name);
              if (std::strcmp(name, "OnBattery") == 0) reread = true;
            }
          }
        }
        if (reread && !found) Read();
        news = true;
      }
    } else if (D->dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
      const char *name = nullptr, *before = nullptr, *after = nullptr;
      if (D->dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                                &after, DBUS_TYPE_INVALID) &&
          std::strcmp(name, kService) == 0) {
        // UPower started (read it) or ended (mains).
        if (*after)
          Read();
        else
          Battery = false;
        news = true;
      }
    }
    D->dbus_message_unref(m);
  }
  if (!D->dbus_connection_get_is_connected(c)) {
    // The bus went away: mains from now on, and no descriptor to wait on.
    const bool was = Battery;
    Drop();
    news = news || was;
  }
  if (news && Changed) Changed();
}

}  // namespace power
}  // namespace plat
