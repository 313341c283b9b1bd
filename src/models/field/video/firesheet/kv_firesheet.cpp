// Writes the flame sheet of the result video's fire: a 24-bit BMP of 4 columns × 6 rows of
// frames. Frame i = column i / 6, row i % 6 (rows from the top); a particle shows frame 23
// when born and frame 0 just before it is spent, so the flame shrinks and darkens with i
// falling. Black is the see-through part (the fire blends by the source colour).
// Usage: kv_firesheet <output.bmp>...

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kColumns = 4;
constexpr int kRows = 6;
constexpr int kFrame = 64;
constexpr int kWidth = kColumns * kFrame;
constexpr int kHeight = kRows * kFrame;
constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  uint8_t r, g, b;
};

uint8_t Byte(double v) { return uint8_t(v <= 0 ? 0 : v >= 255 ? 255 : std::lround(v)); }

// One frame's pixel; u across (-1 .. 1), v up from the frame's bottom (0 .. 1).
Rgb FlamePixel(int frame, double u, double v) {
  // a black margin: mipmaps and the edge texels of a frame must not take its neighbour's flame
  v = (v - 0.06) / 0.88;
  if (v < 0 || std::abs(u) > 0.94) return {0, 0, 0};
  const double t = frame / 23.0;  // 1 at birth
  const double height = 0.45 + 0.5 * t;
  const double h = v / height;
  if (h >= 1) return {0, 0, 0};
  // a tongue that sways a little from frame to frame
  const double sway = 0.12 * std::sin(frame * 1.7 + h * 4.0) * h;
  const double width = 0.55 * std::pow(1 - h, 0.55) * (0.6 + 0.4 * std::sin(kPi * std::min(1.0, h * 3 + 0.2)));
  const double x = (u - sway) / (width > 1e-6 ? width : 1e-6);
  double core = 1 - x * x;
  if (core <= 0) return {0, 0, 0};
  core = std::pow(core, 0.7) * (1 - std::pow(h, 3));
  const double bright = core * (0.35 + 0.65 * t);
  return {Byte(255 * std::min(1.0, bright * 1.4)), Byte(255 * std::pow(bright, 1.6)), Byte(200 * std::pow(bright, 4))};
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::vector<uint8_t> Sheet() {
  const uint32_t rowBytes = (kWidth * 3 + 3) / 4 * 4;
  const uint32_t imageBytes = rowBytes * kHeight;
  std::vector<uint8_t> out;
  out.reserve(54 + imageBytes);
  out.push_back('B');
  out.push_back('M');
  Put32(out, 54 + imageBytes);
  Put32(out, 0);
  Put32(out, 54);
  Put32(out, 40);
  Put32(out, kWidth);
  Put32(out, kHeight);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, imageBytes);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 0);
  Put32(out, 0);
  // bottom scan line first, blue green red
  for (int y = kHeight - 1; y >= 0; --y) {
    const int row = y / kFrame;
    const int inY = y % kFrame;
    for (int x = 0; x < kWidth; ++x) {
      const int column = x / kFrame;
      const int inX = x % kFrame;
      const double u = (inX + 0.5) / kFrame * 2 - 1;
      const double v = 1 - (inY + 0.5) / kFrame;
      const Rgb c = FlamePixel(column * kRows + row, u, v);
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    for (uint32_t pad = kWidth * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kv_firesheet <output.bmp>...\n");
    return 2;
  }
  const std::vector<uint8_t> sheet = Sheet();
  for (int i = 1; i < argc; ++i) {
    std::FILE* f = std::fopen(argv[i], "wb");
    if (!f || std::fwrite(sheet.data(), 1, sheet.size(), f) != sheet.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "kv_firesheet: cannot write %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
