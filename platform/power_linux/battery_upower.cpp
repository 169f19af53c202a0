// UPower's OnBattery over libdbus (battery_upower.h).
// The reading is a blocking Properties.Get of one second at most, made at
// start and when UPower announces a change; it never starts UPower (no
// activation): a UPower that is not running reads as mains until it appears
// on the bus. The bus never ends the process when it goes away (libdbus
// would by default).
// Depends on: libdbus-1, posix_loop (WatchFd).
#include "battery_upower.h"

#include <dbus/dbus.h>

#include <cstring>

#include "posix_loop.h"

namespace plat {
namespace power {
namespace {

const char kService[] = "org.freedesktop.UPower";
const char kPath[] = "/org/freedesktop/UPower";
const char kProps[] = "org.freedesktop.DBus.Properties";

// The boolean inside a variant; false when it holds no boolean.
bool VariantBool(DBusMessageIter& Variant, bool& Out) {
  if (dbus_message_iter_get_arg_type(&Variant) != DBUS_TYPE_VARIANT) return false;
  DBusMessageIter inner;
  dbus_message_iter_recurse(&Variant, &inner);
  if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_BOOLEAN) return false;
  dbus_bool_t b = FALSE;
  dbus_message_iter_get_basic(&inner, &b);
  Out = b != FALSE;
  return true;
}

}  // namespace

struct BatteryWatch::Bus {
  DBusConnection* C = nullptr;
  ~Bus() {
    if (!C) return;
    dbus_connection_close(C);
    dbus_connection_unref(C);
  }
};

BatteryWatch::BatteryWatch(std::function<void()> AChanged) : Changed(std::move(AChanged)) {
  DBusError err;
  dbus_error_init(&err);
  // A private connection: nobody else in the process shares or closes it.
  DBusConnection* c = dbus_bus_get_private(DBUS_BUS_SYSTEM, &err);
  dbus_error_free(&err);
  if (!c) return;
  Conn = std::make_unique<Bus>();
  Conn->C = c;
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // Without an error argument the rules are sent without waiting for the
  // bus's answer.
  dbus_bus_add_match(c,
                     "type='signal',sender='org.freedesktop.UPower',path='/org/freedesktop/UPower',"
                     "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'",
                     nullptr);
  dbus_bus_add_match(c,
                     "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                     "member='NameOwnerChanged',arg0='org.freedesktop.UPower'",
                     nullptr);
  Read();
  if (!Conn || !dbus_connection_get_unix_fd(c, &Fd)) {
    Drop();
    return;
  }
  posix::WatchFd(Fd, [this] { Ready(); });
  // Signals that came during the reading wait in the queue, not on the
  // descriptor.
  if (dbus_connection_get_dispatch_status(c) == DBUS_DISPATCH_DATA_REMAINS) Ready();
}

BatteryWatch::~BatteryWatch() { Drop(); }

void BatteryWatch::Drop() {
  if (Fd >= 0) posix::UnwatchFd(Fd);
  Fd = -1;
  Conn.reset();
  Battery = false;
}

void BatteryWatch::Read() {
  Battery = false;
  DBusMessage* m = dbus_message_new_method_call(kService, kPath, kProps, "Get");
  if (!m) return;
  const char* iface = kService;
  const char* prop = "OnBattery";
  dbus_message_append_args(m, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &prop, DBUS_TYPE_INVALID);
  dbus_message_set_auto_start(m, FALSE);
  DBusError err;
  dbus_error_init(&err);
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(Conn->C, m, 1000, &err);
  dbus_message_unref(m);
  dbus_error_free(&err);
  if (!reply) return;
  DBusMessageIter it;
  bool b = false;
  if (dbus_message_iter_init(reply, &it) && VariantBool(it, b)) Battery = b;
  dbus_message_unref(reply);
}

void BatteryWatch::Ready() {
  DBusConnection* c = Conn->C;
  dbus_connection_read_write(c, 0);
  bool news = false;
  while (DBusMessage* m = dbus_connection_pop_message(c)) {
    if (dbus_message_is_signal(m, kProps, "PropertiesChanged")) {
      // (s interface, a{sv} changed, as invalidated)
      DBusMessageIter it;
      const char* iface = nullptr;
      if (dbus_message_iter_init(m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
        dbus_message_iter_get_basic(&it, &iface);
      }
      if (iface && std::strcmp(iface, kService) == 0) {
        bool found = false, reread = false;
        if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
          DBusMessageIter dict;
          for (dbus_message_iter_recurse(&it, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
               dbus_message_iter_next(&dict)) {
            DBusMessageIter entry;
            dbus_message_iter_recurse(&dict, &entry);
            const char* name = nullptr;
            if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
            dbus_message_iter_get_basic(&entry, &name);
            bool b = false;
            if (std::strcmp(name, "OnBattery") == 0 && dbus_message_iter_next(&entry) && VariantBool(entry, b)) {
              Battery = b;
              found = true;
            }
          }
          if (dbus_message_iter_next(&it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
            DBusMessageIter names;
            for (dbus_message_iter_recurse(&it, &names); dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
                 dbus_message_iter_next(&names)) {
              const char* name = nullptr;
              dbus_message_iter_get_basic(&names, &name);
              if (std::strcmp(name, "OnBattery") == 0) reread = true;
            }
          }
        }
        if (reread && !found) Read();
        news = true;
      }
    } else if (dbus_message_is_signal(m, "org.freedesktop.DBus", "NameOwnerChanged")) {
      const char *name = nullptr, *before = nullptr, *after = nullptr;
      if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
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
    dbus_message_unref(m);
  }
  if (!dbus_connection_get_is_connected(c)) {
    // The bus went away: mains from now on, and no descriptor to wait on.
    const bool was = Battery;
    Drop();
    news = news || was;
  }
  if (news && Changed) Changed();
}

}  // namespace power
}  // namespace plat
