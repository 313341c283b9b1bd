#pragma once
// A two-column grid of properties (caption, value). Each row is made through the row
// class registry (KvgPropClassFactory) for its property's class or editor kind, a plain
// text row when nothing is registered. The current row gets its in-place editor; a
// committed value is written to the property and the row shows it.

#include <QPointer>
#include <QTreeWidget>

class TkvInplacePropEdit;
class TkvProperty;
class TkvPropertyItem;
class TkvPropertyGridRows;

class TkvPropertyGrid : public QTreeWidget {
  Q_OBJECT

public:
  explicit TkvPropertyGrid(QWidget* parent = nullptr);
  ~TkvPropertyGrid() override;

  // Adds a row for the property; a row follows its property and shows "" once the
  // property is gone.
  TkvPropertyItem* AddProperty(const QString& caption, TkvProperty* property, const QString& editorKind = {});
  void ClearProperties();
  int RowCount() const;
  TkvPropertyItem* Row(int index) const;

  // Opens the row's in-place editor (closing the one open; an open one reloads);
  // nothing outside the rows.
  void EditRow(int index);
  void CloseEditor();
  TkvInplacePropEdit* InplaceEditor() const { return FEditor; }
  int EditedRow() const { return FEditedRow; }
  // Shows the row's value again (and reloads its open editor).
  void RefreshRow(int index);

private:
  friend class TkvPropertyGridRows;
  TkvPropertyGridRows* FRows;
  QPointer<TkvInplacePropEdit> FEditor;
  int FEditedRow = -1;
};
