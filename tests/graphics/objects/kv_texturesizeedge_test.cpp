// The pixel size of a rendered page at the 2048 edge: up to 2048 on both sides the
// power-of-two sizes are rounded up, past it down. With a power-of-two texture limit the
// two roundings shrink alike, so the edge shows with a limit that is not one.

#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "graphics/objects/opengl/kv_ogltexture.h"

#include <gtest/gtest.h>

namespace texturesizeedge_test {

TEST(BitmapPictureSizeEdge, RoundsUpThroughTwoThousandFortyEightAndDownPastIt) {
  struct Case {
    qint32 W, H, ExpectedW, ExpectedH;
  };
  // limit 1000: 2048 shrinks to 1000, then 1024 up or 512 down
  const Case cases[] = {
      {2048, 2048, 1024, 1024},
      {2048, 100, 1024, 50},
      {100, 2048, 50, 1024},
      {2049, 2049, 512, 512},
      {2049, 100, 512, 24},
  };
  const TkvGLTextureLimits limits{false, 1000};
  KvSetGLTextureLimits(&limits);
  for (const Case& c : cases) {
    qint32 w = c.W, h = c.H;
    TkvBitmapPicture::TextureSizeFor(w, h);
    EXPECT_EQ(w, c.ExpectedW) << c.W << " x " << c.H;
    EXPECT_EQ(h, c.ExpectedH) << c.W << " x " << c.H;
  }
  KvSetGLTextureLimits(nullptr);
}

}  // namespace texturesizeedge_test
