#include "stats.h"

#include <cmath>
#include <cstdio>

#include "platform.h"

std::string FormatGeneral(double V, const std::string& DecimalSeparator) {
  if (!std::isfinite(V)) return "-";
  if (V == 0) V = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15G", V);
  std::string s(buf);
  size_t p = s.find('.');
  if (p != std::string::npos) s.replace(p, 1, DecimalSeparator);
  return s;
}

std::string BuildStatLine(double E, std::int32_t N, std::int32_t U, double C, double D,
                          const std::string& DecimalSeparator) {
  // Rounded: to the nearest integer, ties to even (the default rounding
  // mode). A quotient with nothing to divide by is left as NaN ("-").
  const double none = std::nan("");
  const double fps = E > 0 ? std::nearbyint(N * 100.0 / E) / 100 : none;
  const double perUnit = N > 0 && U > 0 ? std::nearbyint(E * 1000000.0 / N / U) / 1000 : none;
  const double spent = C + D;
  const double draw = spent > 0 ? std::nearbyint(D / spent * 100) : none;
  const double calc = spent > 0 ? std::nearbyint(C / spent * 100) : none;
  // The label "ms/unit" in the program's single-byte code page.
  const std::string label = "\xEC\xF1/\xFE\xED\xE8\xF2";
  std::string line = "FPS: " + FormatGeneral(fps, DecimalSeparator) + "   Units: " + std::to_string(U) + "   " +
                     FormatGeneral(perUnit, DecimalSeparator) + label +
                     "   Draw: " + FormatGeneral(draw, DecimalSeparator) +
                     "%   Calc: " + FormatGeneral(calc, DecimalSeparator) + "%";
  return plat::Cp1251ToUtf8(line);
}
