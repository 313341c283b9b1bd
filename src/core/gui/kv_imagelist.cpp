/*
 * Stores pictures fitted to one size and hands them out by index; pictures are only appended, so
 * an index stays valid.
 */
#include "core/gui/kv_imagelist.h"

int TkvImageList::Add(const QPixmap& picture) {
  // The aspect ratio is kept: a 32x16 picture in a 16x16 list is stored as 16x8.
  FImages.append(picture.size() == FSize ? picture
                                         : picture.scaled(FSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return Count() - 1;
}

QIcon TkvImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return QIcon();
  return QIcon(FImages[index]);
}

QPixmap TkvImageList::Pixmap(int index) const {
  if (index < 0 || index >= Count()) return QPixmap();
  return FImages[index];
}
