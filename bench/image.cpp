// The captcha's picture: the eight distortions and a whole DrawCaptcha at 201 × 99
// (goal: a picture within 10 ms), and every numbered effect at 1920 × 1080 (the
// Gaussian of radius 4 within 60 ms).

#include <QApplication>
#include <QFont>

#include <benchmark/benchmark.h>

#include "kv_bench_app.h"

#include "shell/login/kv_captcha.h"
#include "shell/login/kv_fceffects_blur.h"

namespace bench_image {

QApplication& App() { return kvbench::OffscreenApp(); }

// A picture with something in it: opaque, varied colours.
FCObjImage Picture(int w, int h) {
  FCObjImage image;
  image.Create(w, h, 32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      FCWritePixel(image.GetBits(x, y), 32,
                   FCPixel{std::uint8_t(x * 7 + y), std::uint8_t(x ^ y), std::uint8_t(y * 3 - x), 255});
  return image;
}

void Effect(benchmark::State& state, int w, int h) {
  const int code = int(state.range(0));
  const FCObjImage source = Picture(w, h);
  for (auto _ : state) {
    state.PauseTiming();
    FCObjImage image = source;
    auto effect = MakeKvImageEffect(code, w, h);
    state.ResumeTiming();
    image.ApplyEffect(*effect);
    benchmark::DoNotOptimize(image.GetBits(0));
  }
}

void BM_CaptchaEffect(benchmark::State& state) {
  Effect(state, 201, 99);
}
BENCHMARK(BM_CaptchaEffect)->Arg(5)->Arg(6)->Arg(7)->Arg(15)->Arg(18)->Arg(19)->Arg(20)->Arg(21)
    ->Unit(benchmark::kMillisecond);

void BM_DrawCaptcha(benchmark::State& state) {
  App();
  QImage picture(201, 99, QImage::Format_RGB32);
  for (auto _ : state) benchmark::DoNotOptimize(DrawCaptcha(picture));
}
BENCHMARK(BM_DrawCaptcha)->Unit(benchmark::kMillisecond);

// The digits alone, and a whole picture through each distortion (taking the picture
// over, the effect, drawing it back).
void BM_CaptchaDigits(benchmark::State& state) {
  App();
  QImage picture(201, 99, QImage::Format_RGB32);
  TkvUniformRandom random;
  random.Seed(1);
  for (auto _ : state) benchmark::DoNotOptimize(PaintKvCaptchaDigits(picture, random));
}
BENCHMARK(BM_CaptchaDigits)->Unit(benchmark::kMillisecond);

void BM_CaptchaPicture(benchmark::State& state) {
  App();
  QImage picture(201, 99, QImage::Format_RGB32);
  TkvUniformRandom random;
  random.Seed(1);
  for (auto _ : state) {
    PaintKvCaptchaDigits(picture, random);
    ApplyImageEffect(int(state.range(0)), picture);
  }
}
BENCHMARK(BM_CaptchaPicture)->Arg(5)->Arg(6)->Arg(7)->Arg(15)->Arg(18)->Arg(19)->Arg(20)->Arg(21)
    ->Unit(benchmark::kMillisecond);

void BM_EffectFullHd(benchmark::State& state) {
  Effect(state, 1920, 1080);
}
BENCHMARK(BM_EffectFullHd)->DenseRange(1, 25)->Unit(benchmark::kMillisecond);

}  // namespace bench_image
