#pragma once
// A list of same-sized pictures addressed by index (toolbar, tree and file-type icons).

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QSize>
#include <QString>

class TkvImageList {
public:
  TkvImageList(const QString& name, int width, int height) : FName(name), FSize(width, height) {}

  const QString& Name() const { return FName; }
  QSize Size() const { return FSize; }
  int Count() const { return static_cast<int>(FImages.size()); }
  // Adds the picture scaled to the list's size; returns its index.
  int Add(const QPixmap& picture);
  // Null icon for an index outside the list.
  QIcon Icon(int index) const;
  QPixmap Pixmap(int index) const;

private:
  QString FName;
  QSize FSize;
  QList<QPixmap> FImages;
};
