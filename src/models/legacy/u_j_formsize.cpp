/*
 * Keeps a form's position and size between runs in a 16-byte file named after the form's object
 * name. Saving and loading share the file name and the order top, left, height, width, so a change
 * to one must be made in the other. Failures are silent on both sides: the form then keeps its
 * present geometry, or the earlier file remains.
 */
#include "models/legacy/u_j_formsize.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QWidget>

#include "core/kv_application.h"

namespace u_j_formsize_impl {

QString PlacementFileName(const QWidget* form) {
  return KvApplication()->DataFolder() + form->objectName() + QStringLiteral("_size");
}

void PutInt(QByteArray& b, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>(u >> (8 * i)));
}

int32_t GetInt(const QByteArray& b, int at) {
  uint32_t u = 0;
  // The step through unsigned char stops a byte of 0x80 or more from being sign-extended over the
  // higher bytes.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace u_j_formsize_impl

void load_form_size(QWidget* form) {
  if (!form) return;
  QFile f(u_j_formsize_impl::PlacementFileName(form));
  if (!f.open(QIODevice::ReadOnly)) return;
  const QByteArray b = f.read(16);
  if (b.size() < 16) return;
  const int top = u_j_formsize_impl::GetInt(b, 0), left = u_j_formsize_impl::GetInt(b, 4);
  const int height = u_j_formsize_impl::GetInt(b, 8), width = u_j_formsize_impl::GetInt(b, 12);
  form->move(left, top);
  // Equal minimum and maximum sizes mark a form that cannot be resized; it gets only its position
  // back.
  const bool fixedDialog = form->minimumSize() == form->maximumSize();
  if (!fixedDialog && width > 0 && height > 0) form->resize(width, height);
}

void save_form_size(QWidget* form) {
  if (!form) return;
  const QString name = u_j_formsize_impl::PlacementFileName(form);
  QDir().mkpath(KvApplication()->DataFolder());
  // For a maximized window the normal geometry is the one it returns to, so that is stored instead
  // of the full-screen size.
  const QRect g = form->isWindow() && form->normalGeometry().isValid() ? form->normalGeometry() : form->geometry();
  QByteArray b;
  u_j_formsize_impl::PutInt(b, g.top());
  u_j_formsize_impl::PutInt(b, g.left());
  u_j_formsize_impl::PutInt(b, g.height());
  u_j_formsize_impl::PutInt(b, g.width());
  QSaveFile f(name);
  if (f.open(QIODevice::WriteOnly) && f.write(b) == b.size()) f.commit();
}
