#pragma once
// The shared image lists of the program, created first at start-up and used by every
// window for its actions, trees and file types.

#include <QObject>

#include "core/gui/kv_imagelist.h"

class TKvData : public QObject {
  Q_OBJECT
public:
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
};

// The instance made at start-up, or null.
TKvData* KvData();
