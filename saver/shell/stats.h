// The statistics line the main window shows in its title.
#pragma once

#include <cstdint>
#include <string>

// The title for N frames in E seconds with U live units, C seconds of world
// steps and D seconds of camera and drawing, as UTF-8, numbers with the given
// decimal separator. A value that would divide by zero shows as "-".
std::string BuildStatLine(double E, std::int32_t N, std::int32_t U, double C, double D,
                          const std::string& DecimalSeparator);

// A real in the general format: at most 15 significant digits, no trailing
// zeros, no separator for a whole value.
std::string FormatGeneral(double V, const std::string& DecimalSeparator);
