// The force simulation of the scheme layout. Repulsion acts between every pair of boxes of
// a level, so it runs over the level's positions held apart as x and y rows (four
// neighbours a vector); the springs of linked and chained boxes, a few per box, run over
// the box's pointer lists.

#include "models/common/kv_scheme.h"

#include <cmath>
#include <new>

#include "models/legacy/u_j_functions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KV_SCHEME_SSE2 1
#endif

namespace {

constexpr float kRepulsion = 2.6964e12f;
constexpr float kStiffness = 100.0f;
constexpr float kLinkLength = 80.0f;
constexpr float kChainLength = 100.0f * kLinkLength;
constexpr float kStep = 0.01f;
constexpr float kDamping = 0.7f;

// Scratch of the level: x row, y row (each padded to a multiple of four), 16-byte aligned.
class TkvSchemeScratch {
public:
  explicit TkvSchemeScratch(int32_t n) : FStride((n + 3) & ~3) {
    FData = static_cast<float*>(alloc_padded(sizeof(float) * 2 * static_cast<size_t>(FStride), &FBlock));
    if (!FData) throw std::bad_alloc();
  }
  ~TkvSchemeScratch() { free_padded(FBlock); }
  TkvSchemeScratch(const TkvSchemeScratch&) = delete;
  TkvSchemeScratch& operator=(const TkvSchemeScratch&) = delete;
  float* xs() { return FData; }
  float* ys() { return FData + FStride; }

private:
  int32_t FStride;
  void* FBlock = nullptr;
  float* FData = nullptr;
};

// One repulsion term; a pair at the same place counts as one unit apart along x.
inline void repel(float px, float py, float qx, float qy, float side, float& fx, float& fy) {
  float dx = px - qx, dy = py - qy;
  float r2 = dx * dx + dy * dy;
  if (r2 == 0.0f) {
    dx = side;
    dy = 0.0f;
    r2 = 1.0f;
  }
  const float r = std::sqrt(r2);
  const float f = kRepulsion / (r2 * r);
  fx += dx * f;
  fy += dy * f;
}

void repel_scalar(float px, float py, const float* xs, const float* ys, int32_t from, int32_t to, float side,
                  float& fx, float& fy) {
  for (int32_t j = from; j < to; ++j) repel(px, py, xs[j], ys[j], side, fx, fy);
}

#if KV_SCHEME_SSE2
void repel_vector(float px, float py, const float* xs, const float* ys, int32_t from, int32_t to, float side,
                  float& fx, float& fy) {
  const __m128 vpx = _mm_set1_ps(px), vpy = _mm_set1_ps(py);
  const __m128 k = _mm_set1_ps(kRepulsion), zero = _mm_setzero_ps();
  __m128 ax = zero, ay = zero, bx = zero, by = zero;
  int32_t j = from;
  for (; j + 8 <= to; j += 8) {
    const __m128 dx0 = _mm_sub_ps(vpx, _mm_loadu_ps(xs + j)), dy0 = _mm_sub_ps(vpy, _mm_loadu_ps(ys + j));
    const __m128 dx1 = _mm_sub_ps(vpx, _mm_loadu_ps(xs + j + 4)), dy1 = _mm_sub_ps(vpy, _mm_loadu_ps(ys + j + 4));
    const __m128 r20 = _mm_add_ps(_mm_mul_ps(dx0, dx0), _mm_mul_ps(dy0, dy0));
    const __m128 r21 = _mm_add_ps(_mm_mul_ps(dx1, dx1), _mm_mul_ps(dy1, dy1));
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(r20, zero), _mm_cmpeq_ps(r21, zero)))) {
      repel_scalar(px, py, xs, ys, j, j + 8, side, fx, fy);
      continue;
    }
    const __m128 f0 = _mm_div_ps(k, _mm_mul_ps(r20, _mm_sqrt_ps(r20)));
    const __m128 f1 = _mm_div_ps(k, _mm_mul_ps(r21, _mm_sqrt_ps(r21)));
    ax = _mm_add_ps(ax, _mm_mul_ps(dx0, f0));
    ay = _mm_add_ps(ay, _mm_mul_ps(dy0, f0));
    bx = _mm_add_ps(bx, _mm_mul_ps(dx1, f1));
    by = _mm_add_ps(by, _mm_mul_ps(dy1, f1));
  }
  alignas(16) float sx[4], sy[4];
  _mm_store_ps(sx, _mm_add_ps(ax, bx));
  _mm_store_ps(sy, _mm_add_ps(ay, by));
  fx += (sx[0] + sx[1]) + (sx[2] + sx[3]);
  fy += (sy[0] + sy[1]) + (sy[2] + sy[3]);
  repel_scalar(px, py, xs, ys, j, to, side, fx, fy);
}
#endif

// Springs towards the rest length; q before own in the state array means an earlier box.
void pull(const float* own, const std::vector<float*>& others, float length, float& fx, float& fy) {
  const float px = own[0], py = own[1];
  for (const float* q : others) {
    float dx = px - q[0], dy = py - q[1];
    float r2 = dx * dx + dy * dy;
    if (r2 == 0.0f) {
      dx = q < own ? 1.0f : -1.0f;
      dy = 0.0f;
      r2 = 1.0f;
    }
    const float r = std::sqrt(r2);
    const float f = (r * -kStiffness + kStiffness * length) / r;
    fx += dx * f;
    fy += dy * f;
  }
}

}  // namespace

int32_t kv_scheme_simulate(TkvSchemeData& s, int32_t level, const TkvSchemeSimulation& sim) {
  const TkvSchemeLevel& lv = s.level[level];
  const int32_t n = lv.n_box;
  if (n < 2) return 0;
  TkvSchemeScratch scratch(n);
  float* xs = scratch.xs();
  float* ys = scratch.ys();
  for (int32_t k = 0; k < n; ++k) {
    xs[k] = s.box[lv.box[k]].state[0];
    ys[k] = s.box[lv.box[k]].state[1];
  }
  auto repel_range = [&sim](float px, float py, const float* x, const float* y, int32_t from, int32_t to, float side,
                            float& fx, float& fy) {
#if KV_SCHEME_SSE2
    if (sim.vector) return repel_vector(px, py, x, y, from, to, side, fx, fy);
#endif
    repel_scalar(px, py, x, y, from, to, side, fx, fy);
  };
  int32_t iterations = 0;
  float energy;
  do {
    energy = 0.0f;
    for (int32_t k = 0; k < n; ++k) {
      TkvSchemeBox& b = s.box[lv.box[k]];
      float* st = b.state;
      float fx = 0.0f, fy = 0.0f;
      // the boxes before this one lie to its left when they share its place
      repel_range(st[0], st[1], xs, ys, 0, k, 1.0f, fx, fy);
      repel_range(st[0], st[1], xs, ys, k + 1, n, -1.0f, fx, fy);
      pull(st, b.linked, kLinkLength, fx, fy);
      pull(st, b.chained, kChainLength, fx, fy);
      const float vx = (fx * kStep + st[2]) * kDamping;
      const float vy = (fy * kStep + st[3]) * kDamping;
      st[0] += vx * kStep;
      st[1] += vy * kStep;
      st[2] = vx;
      st[3] = vy;
      st[4] = fx;
      st[5] = fy;
      xs[k] = st[0];
      ys[k] = st[1];
      energy += vx * vx + vy * vy;
    }
    ++iterations;
  } while (iterations < sim.min_iterations || (energy > sim.energy_limit && iterations < sim.max_iterations));
  return iterations;
}
