#pragma once
// Drawing-object tests that measure or draw text: fonts pinned to Liberation Sans as the
// engine's text tests pin them, and the OpenGL font manager as the application's (OpenGL
// scenes draw text only with it, and a program installs one manager).

#include "graphics/engine/kv_fonts.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "platform/sysutils.h"

#include "graphics/engine/kv_fonts_testutil.h"

#include <fontconfig/fontconfig.h>

namespace kvtest {

// The application's font manager: the OpenGL one, unless another test of the program
// installed a manager first.
inline TkvFontManager* EnsureOGLFontManager() {
  static TkvFontManager* manager = [] {
    qputenv("FONTCONFIG_FILE", PinnedFontsConf().toLocal8Bit());
    FcInitReinitialize();
    SetScreenPixelsPerInchY(96);
    try {
      return AppFontManager();
    } catch (const Exception&) {
      auto* made = new TkvOGLFontManager();
      InstallAppFontManager(made);
      return static_cast<TkvFontManager*>(made);
    }
  }();
  return manager;
}

}  // namespace kvtest
