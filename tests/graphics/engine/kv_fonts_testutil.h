#pragma once
// Engine tests that measure text: fontconfig pinned to Liberation Sans alone (fonts.conf
// beside this file) and the program's one font manager, installed on first use.

#include "graphics/engine/kv_fonts.h"
#include "support/kv_test_env.h"

#include <QByteArray>
#include <QString>

#include <fontconfig/fontconfig.h>

namespace kvtest {

inline QString PinnedFontsConf() { return SourceDir() + QStringLiteral("/tests/graphics/engine/fonts/fonts.conf"); }

// Call before anything measures or lists fonts.
inline void EnsureTestFontManager() {
  static const bool installed = [] {
    qputenv("FONTCONFIG_FILE", PinnedFontsConf().toLocal8Bit());
    FcInitReinitialize();
    SetScreenPixelsPerInchY(96);
    InstallAppFontManager(new TkvFontManager());
    return true;
  }();
  (void)installed;
}

}  // namespace kvtest
