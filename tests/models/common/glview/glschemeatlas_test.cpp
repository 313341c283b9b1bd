// The glyph atlas pages the views make: shared with Qt's global context, so only the view
// can delete them, with its own context current, when it goes or its context does.
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <vector>

#include "kv_glview_fixture.h"

namespace {

using kvglviewtest::GLViewTest;

// Which of the names are still textures, asked in a context of the same share group.
std::vector<uint32_t> live_textures(const std::vector<uint32_t>& names) {
  QOffscreenSurface surface;
  surface.setFormat(QOpenGLContext::globalShareContext()->format());
  surface.create();
  QOpenGLContext probe;
  probe.setFormat(QOpenGLContext::globalShareContext()->format());
  probe.setShareContext(QOpenGLContext::globalShareContext());
  std::vector<uint32_t> live;
  if (!probe.create() || !probe.makeCurrent(&surface)) return names;
  for (uint32_t name : names)
    if (probe.functions()->glIsTexture(name)) live.push_back(name);
  probe.doneCurrent();
  return live;
}

class SchemeAtlas : public GLViewTest {};

TEST_P(SchemeAtlas, PagesAreDeletedWithTheView) {
  const std::vector<uint32_t> pages = View->atlas_pages();
  ASSERT_FALSE(pages.empty());
  ASSERT_EQ(live_textures(pages), pages);
  Top.reset();
  EXPECT_TRUE(live_textures(pages).empty());
}

INSTANTIATE_TEST_SUITE_P(Models, SchemeAtlas, ::testing::Values(1, 2), kvglviewtest::ModelName);

}  // namespace
