// PNG output through libpng.
#include "png_write.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace plat {

namespace {
// Carries libpng's error message to WritePng through the error pointer, because the error handler
// leaves by longjmp rather than returning.
struct PngState {
  std::string Message;
};

// Records the message, then jumps back to the setjmp in WriteImage; libpng needs an error handler
// that does not return.
void OnPngError(png_structp png, png_const_charp msg) {
  auto* s = static_cast<PngState*>(png_get_error_ptr(png));
  if (s) s->Message = msg ? msg : "libpng error";
  png_longjmp(png, 1);
}
// Warnings are ignored and never fail the write.
void OnPngWarning(png_structp, png_const_charp) {}

// The image as 8-bit RGB rows; false after a libpng error (its longjmp lands
// here). Kept apart so that no C++ object lives across the setjmp.
bool WriteImage(png_structp png, png_infop info, std::FILE* f, const RgbaImage& Image, png_byte* row) {
  // Any libpng error in the calls below comes back here with a non-zero value, and the write
  // returns false.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, f);
  // 8 bits per channel, RGB, no interlace; alpha is dropped by copying only the first three bytes
  // of each pixel.
  png_set_IHDR(png, info, Image.Width, Image.Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < Image.Height; ++y) {
    const std::uint8_t* src = Image.At(0, y);
    for (int x = 0; x < Image.Width; ++x) {
      // Pixel x is read at byte x*4 and written at byte x*3; pixel 2 goes from bytes 8 to 10 to
      // bytes 6 to 8.
      row[x * 3 + 0] = src[x * 4 + 0];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 2];
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}
}  // namespace

bool WritePng(const std::string& Path, const RgbaImage& Image, std::string& Error) {
  // Pixels must hold exactly Width × Height × 4 bytes; a 2x3 image needs 24.
  if (Image.Width <= 0 || Image.Height <= 0 ||
      Image.Pixels.size() != static_cast<std::size_t>(Image.Width) * Image.Height * 4) {
    Error = "empty or inconsistent image";
    return false;
  }
  std::FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) {
    Error = "cannot create '" + Path + "': " + std::strerror(errno);
    return false;
  }
  PngState state;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    Error = "out of memory";
    return false;
  }
  std::vector<png_byte> row(static_cast<std::size_t>(Image.Width) * 3);
  bool ok = WriteImage(png, info, f, Image, row.data());
  // The write structure is released whether or not writing succeeded, and before the file is
  // closed.
  png_destroy_write_struct(&png, &info);
  // A close can fail while flushing. That failure is reported only when the write itself
  // succeeded, so a libpng message is not overwritten.
  if (std::fclose(f) != 0 && ok) {
    state.Message = std::string("cannot finish '") + Path + "': " + std::strerror(errno);
    ok = false;
  }
  if (!ok) {
    Error = state.Message.empty() ? "cannot write '" + Path + "'" : state.Message;
    // A failed write removes the partial file.
    std::remove(Path.c_str());
  }
  return ok;
}

}  // namespace plat
