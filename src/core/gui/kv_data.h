#pragma once
// The shared image lists of the program, created first at start-up and used by every
// window for its actions, trees and file types.

#include <QObject>
#include <QString>

#include "core/gui/kv_imagelist.h"

// Pictures of TreeViewStateImages by index.
enum TkvStateImage { kvsiFolder = 0, kvsiDocument = 1, kvsiUnchecked = 2, kvsiChecked = 3, kvsiCheckedGrey = 4 };

// Pictures of the message levels in WindowImages16x16 and Images32x32: level n (0..4)
// is picture n; Images32x32 has a question picture after them.
enum TkvLevelImage { kvliNoData = 0, kvliMessage = 1, kvliWarning = 2, kvliError = 3, kvliFatal = 4, kvliQuestion = 5 };

class TKvData : public QObject {
  Q_OBJECT
public:
  // Fills the lists when a GUI application exists (pixmaps need one); without it the
  // lists stay empty.
  explicit TKvData(QObject* owner = nullptr);
  ~TKvData() override;

  TkvImageList Images16x16{QStringLiteral("Images16x16"), 16, 16};
  TkvImageList Images16x16_Disabled{QStringLiteral("Images16x16_Disabled"), 16, 16};
  TkvImageList TreeViewStateImages{QStringLiteral("TreeViewStateImages"), 16, 16};
  TkvImageList Images_16x32{QStringLiteral("Images_16x32"), 32, 16};
  TkvImageList FileTypeImages{QStringLiteral("FileTypeImages"), 16, 16};
  TkvImageList WindowImages16x16{QStringLiteral("WindowImages16x16"), 16, 16};
  TkvImageList Images32x32{QStringLiteral("Images32x32"), 32, 32};
  TkvImageList Images16x16_Draw{QStringLiteral("Images16x16_Draw"), 16, 16};

  // Resource names (":/kv/icons/<name>.svg") of every picture of a list, in index order;
  // empty for an unknown list name.
  static QStringList PictureNames(const QString& listName);
  // The picture of a resource name drawn at the given size; transparent when the
  // resource is missing. Needs a GUI application.
  static QPixmap RenderPicture(const QString& name, QSize size);
  // The greyed, paler form of a picture (disabled actions).
  static QPixmap GreyedPicture(const QPixmap& picture);
  // Error-list level (0..4) to its picture index; -1 for other levels.
  static int LevelImageIndex(int level);

private:
  void FillLists();
};

// The instance made at start-up, or null.
TKvData* KvData();
