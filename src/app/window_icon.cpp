#include "app/shell.hpp"

namespace quorvel::app {

// A 32 × 32 RGBA image drawn here, so no icon file has to ship beside the program: a rounded
// tile with a lighter ring.
GdkPixbuf* window_icon() {
  constexpr int size = 32;
  GdkPixbuf* icon = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  guchar* pixels = gdk_pixbuf_get_pixels(icon);
  int stride = gdk_pixbuf_get_rowstride(icon);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      guchar* pixel = pixels + y * stride + x * 4;
      double dx = x - 15.5;
      double dy = y - 15.5;
      double distance = dx * dx + dy * dy;
      bool corner = (x < 3 || x > 28) && (y < 3 || y > 28);
      bool ring = distance > 64 && distance < 121;
      pixel[0] = static_cast<guchar>(ring ? 0xe8 : 0x3a);
      pixel[1] = static_cast<guchar>(ring ? 0xec : 0x5b);
      pixel[2] = static_cast<guchar>(ring ? 0xf3 : 0xc9);
      pixel[3] = static_cast<guchar>(corner ? 0 : 0xff);
    }
  }
  return icon;
}

}  // namespace quorvel::app
