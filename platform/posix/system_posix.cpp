// POSIX back end of the platform's system services: the local clock, the
// steady clock, the user's long time format and decimal separator, and
// code-page conversion.
// Lacks: nothing. Depends on: libc (localtime_r, strftime, nl_langinfo),
// posix_loop (the monotonic clock).
#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <sys/time.h>

#include "platform.h"
#include "posix_loop.h"

namespace plat {

double LocalTimeOfDay() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  time_t secs = tv.tv_sec;
  tm lt{};
  localtime_r(&secs, &lt);
  long ms = tv.tv_usec / 1000;
  return lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + ms / 1000.0;
}

double SteadySeconds() { return posix::MonotonicMs() / 1000.0; }

namespace {
// The user's locale for time and numbers, set once (the program otherwise
// stays in the "C" locale so that its own number formatting is predictable).
locale_t UserLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}
}  // namespace

std::string FormatLongTime() {
  time_t now = time(nullptr);
  tm lt{};
  localtime_r(&now, &lt);
  char buf[128];
  // %X is the locale's time representation, the long time format here.
  size_t n = strftime_l(buf, sizeof buf, "%X", &lt, UserLocale());
  return std::string(buf, n);
}

std::string DecimalSeparator() {
  const char* s = nl_langinfo_l(RADIXCHAR, UserLocale());
  return (s && *s) ? std::string(s) : std::string(".");
}

std::string Cp1251ToUtf8(const std::string& Bytes) {
  // Code points of 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
  static const unsigned short High[64] = {
      0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
      0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
      0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
      0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
      0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
  std::string out;
  out.reserve(Bytes.size() * 2);
  for (unsigned char c : Bytes) {
    unsigned cp = c < 0x80 ? c : c < 0xC0 ? High[c - 0x80] : 0x0410 + (c - 0xC0);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace plat
