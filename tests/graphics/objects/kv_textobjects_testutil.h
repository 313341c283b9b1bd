#pragma once
// What the text and block tests share: the pinned fonts with the OpenGL font manager
// (kv_oglfonts_testutil.h), the standard text and block classes with the class factory, and
// a recording scene that also logs the text and clip calls.

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/objects/kv_block.h"
#include "graphics/objects/kv_textobjects.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglfonts_testutil.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"

#include "kv_gfile_testutil.h"
#include "kv_test_scenes.h"

#include <QString>

#include <cstring>

namespace kvtexttest {

inline void EnsureFonts() { kvtest::EnsureOGLFontManager(); }

inline void RegisterTextClasses() {
  static const bool once = [] {
    KvgClassFactory()->Register(QString::fromUtf8(KVG_CLASS_TEXT), 0, [] { return KvNewGraphic<TkvText>(); });
    KvgClassFactory()->Register(QString::fromUtf8(KVG_CLASS_MULTILINE_TEXT), 0,
                                [] { return KvNewGraphic<TkvMultiLineText>(); });
    KvgClassFactory()->Register(QString::fromUtf8(KVG_CLASS_BLOCK), 0, [] { return KvNewGraphic<TkvGraphicBlock>(); });
    return true;
  }();
  (void)once;
}

// Logs "BeginText x y", "DrawText <text>", "EndText", "Clip x1 y1 x2 y2", "ResetClip"
// and the scene font's height and colour at every DrawText ("Font <height> <colour>").
class TextScene : public kvscenetest::RecordingScene {
public:
  void BeginText(const TPoint3* position, const TPoint3* rotation) override {
    Log << QStringLiteral("BeginText %1 %2 %3")
               .arg(position ? position->X : 0, 0, 'g', 6)
               .arg(position ? position->Y : 0, 0, 'g', 6)
               .arg(rotation ? rotation->Z : 0, 0, 'g', 6);
  }
  void EndText() override { Log << QStringLiteral("EndText"); }
  void DrawText(const TPoint3*, const TPoint3*, int length, const QChar* characters) override {
    Log << QStringLiteral("Font %1 %2").arg(GetFont()->GetHeight(), 0, 'g', 6).arg(GetFont()->GetColor(), 0, 16);
    Log << QStringLiteral("DrawText ") + QString(characters, length);
  }
  void SetClipRect(const TRect2& r) override {
    Log << QStringLiteral("Clip %1 %2 %3 %4").arg(r.X1).arg(r.Y1).arg(r.X2).arg(r.Y2);
  }
  void ResetClip() override { Log << QStringLiteral("ResetClip"); }
  // The logged lines that start with prefix, in order.
  QStringList Lines(const QString& prefix) const {
    QStringList out;
    for (const QString& line : Log)
      if (line.startsWith(prefix)) out << line;
    return out;
  }
};

// --- Records laid out by hand

inline QByteArray F32(float v) {
  quint32 bits;
  std::memcpy(&bits, &v, 4);
  return kvgfiletest::Bytes().Le(bits).Data;
}

// One object-table record: header, class key, name, then the object's data.
inline QByteArray Record(const char* key, qint32 id, qint32 parent, const QByteArray& data, const QString& name = {}) {
  const QString k = QString::fromUtf8(key);
  return kvgfiletest::Bytes()
      .U16(1)
      .I32(0)
      .I32(id)
      .I32(parent)
      .I32(qint32(k.size()))
      .I32(qint32(name.size()))
      .I32(qint32(data.size()))
      .Units(k)
      .Units(name)
      .Raw(data)
      .Data;
}

// One record of the font table.
inline QByteArray FontRecord(const QString& face, bool bold, bool italic) {
  return kvgfiletest::Bytes()
      .I32(0)
      .I32(0)
      .Le(quint8(bold))
      .Le(quint8(italic))
      .Le(quint8(0))
      .Le(quint8(0))
      .I32(0)
      .Text(face)
      .I32(-1)
      .Data;
}

}  // namespace kvtexttest
