#pragma once
// The body of the one-option dialog: a header with the title and value columns over the
// editor the option's data type asks for. The title width is kept in the ini file
// ("UO_EDITOR" / "UO_CWIDTH", -1 for "fit to the title").

#include <QPointer>

#include "ui/kv_fr_objectedititem.h"

class QAction;
class QHeaderView;
class QMenu;
class QStandardItemModel;
class TFr_kv_CustomEditor;

inline const QString uoIniSection = QStringLiteral("UO_EDITOR");
inline const QString uoIniCaptionWidth = QStringLiteral("UO_CWIDTH");

class TFr_kv_UserOptionValueEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_UserOptionValueEdit(QWidget* parent = nullptr);
  ~TFr_kv_UserOptionValueEdit() override;

  QHeaderView* Header() const { return FHeader; }
  QMenu* PopupMenu() const { return FPopupMenu; }
  QAction* MIResetCaption() const { return FMIResetCaption; }
  // The current option editor; none before a load or for no option.
  TFr_kv_CustomEditor* Editor() const { return FEditor; }

  // The object must be a user option; a bound that is no number raises here.
  void LoadFromObject() override;
  // False without an editor.
  bool SaveToObject() override;
  void ReadOnlyChanged() override;
  // Fits the editor's title width to the stored width, else to its text, at most three
  // quarters of the container's width.
  void AdjustCaptionWidth();
  // The user dragged the title column: the editor follows and the width is kept.
  void HeaderSectionResize(int width);
  void MIResetCaptionClick();
  // The container's client width the caption cap is taken from.
  int ContainerClientWidth() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QHeaderView* FHeader = nullptr;
  QStandardItemModel* FHeaderModel = nullptr;
  QMenu* FPopupMenu = nullptr;
  QAction* FMIResetCaption = nullptr;
  QPointer<TFr_kv_CustomEditor> FEditor;
  bool FAdjusting = false;  // section widths set by program are no user's choice
};
