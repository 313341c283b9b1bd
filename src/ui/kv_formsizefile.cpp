/*
 * Keeps a window's position and size in a 16-byte file named after its object name. Saving and
 * loading must agree on the field order, and both skip a null window or one without a name, since
 * the name is what tells one file from another.
 */
#include "ui/kv_formsizefile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QWidget>

#include "core/kv_application.h"

namespace kv_formsizefile_impl {

static QString PlacementFileName(const QWidget* form) {
  return KvApplication()->DataFolder() + form->objectName() + QStringLiteral("_size");
}

static void PutInt(QByteArray& b, int32_t v) {
  // Unsigned shifts keep negative coordinates intact: -2 is stored as the bytes FE FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>(u >> (8 * i)));
}

static int32_t GetInt(const QByteArray& b, int at) {
  uint32_t u = 0;
  // Without the inner cast, a signed char FE would widen to FFFFFFFE and overwrite the higher
  // bytes.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace kv_formsizefile_impl

void LoadFormSizeFile(QWidget* form) {
  if (!form || form->objectName().isEmpty()) return;
  QFile f(kv_formsizefile_impl::PlacementFileName(form));
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray b = f.read(16);
  if (b.size() < 16) return;
  const int top = kv_formsizefile_impl::GetInt(b, 0), left = kv_formsizefile_impl::GetInt(b, 4);
  const int height = kv_formsizefile_impl::GetInt(b, 8), width = kv_formsizefile_impl::GetInt(b, 12);
  form->move(left, top);
  const bool fixedSize = form->minimumSize() == form->maximumSize();
  if (!fixedSize && width > 0 && height > 0) form->resize(width, height);
}

void SaveFormSizeFile(QWidget* form) {
  if (!form || form->objectName().isEmpty()) return;
  const QString folder = KvApplication()->DataFolder();
  QDir().mkpath(folder);
  // A maximized or minimized window is saved with the geometry it returns to, not the one it has
  // now.
  const QRect g = form->isWindow() && form->normalGeometry().isValid() ? form->normalGeometry() : form->geometry();
  QByteArray b;
  kv_formsizefile_impl::PutInt(b, g.top());
  kv_formsizefile_impl::PutInt(b, g.left());
  kv_formsizefile_impl::PutInt(b, g.height());
  kv_formsizefile_impl::PutInt(b, g.width());
  // QSaveFile replaces the old file only at commit, so a failed or short write leaves the previous
  // placement in place.
  QSaveFile f(kv_formsizefile_impl::PlacementFileName(form));
  if (f.open(QIODevice::WriteOnly) && f.write(b) == b.size()) f.commit();
}
