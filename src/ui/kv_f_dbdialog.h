#pragma once
// The dialog over database data: a table view or database tree over a table (to browse
// or pick an item), or an item editor frame for one item (to edit it, optionally
// posting it to the database). It hosts either a view or an editor, never both.

#include "ui/kv_form.h"

#include <QString>

struct QMetaObject;
class QPushButton;
class TFr_kv_ButtonsYesNo;
class TFr_kv_ObjectEdit;
class TkvDataLink;
class TkvDBItem;
class TkvTable;

class Tkv_DataBaseDialog : public T_kv_Form {
  Q_OBJECT
public:
  explicit Tkv_DataBaseDialog(QWidget* parent = nullptr);
  ~Tkv_DataBaseDialog() override;

  // With a view: confirming without a current item raises "Выберите элемент!".
  bool RequireSelection = false;
  // With an editor: a confirmed save is also posted to the database.
  bool PostAfterEdit = false;

  QPushButton* GetYesButton() const;
  QPushButton* GetNoButton() const;
  bool ReadOnly() const { return FReadOnly; }
  // The Yes button is enabled exactly when not read-only.
  void SetReadOnly(bool value);

  // Hosts a view of the class (a database table view or database tree frame); raises
  // for any other class.
  QWidget* SetViewClass(const QMetaObject* viewClass);
  // Binds the table (when given) to the hosted view and shows modally; true when
  // confirmed.
  bool ShowTable(const QMetaObject* viewClass, TkvTable* table);
  // Hosts an item editor frame of the class for the item and shows modally; true when
  // confirmed. The editor is read-only unless the item may be edited.
  bool ShowItemEditor(const QMetaObject* editorClass, TkvDBItem* item);
  // The placement key: the dialog's and the hosted frame's class names.
  QString GetSettingsKey() const;
  // Creates a frame of the class owned by the dialog, sizes the dialog around it and
  // centres the dialog on the screen.
  QWidget* HostFrame(const QMetaObject* frameClass);

  TFr_kv_ButtonsYesNo* Buttons = nullptr;
  TkvDataLink* Link() const { return FLink; }
  QWidget* View() const { return FView; }
  QWidget* ViewControl() const { return FViewControl; }
  TFr_kv_ObjectEdit* Editor() const { return FEditor; }

  void ButtonsYesClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

public:
  // The placement is saved whichever way the dialog closes.
  void done(int result) override;
  // Esc answers like "No" (modal result 2).
  void reject() override { done(2); }

private:
  int ShowModalPlaced();

  bool FReadOnly = false;
  TkvDataLink* FLink = nullptr;
  QWidget* FView = nullptr;
  QWidget* FViewControl = nullptr;
  TFr_kv_ObjectEdit* FEditor = nullptr;
};

// Each makes its own dialog (no owner) and frees it afterwards, also on failure.
// Picks an item: when confirmed the table's current item follows the view and the
// result is true when there is one. Empty captions keep the buttons' own.
bool SelectFromTable(const QMetaObject* viewClass, TkvTable* table, bool readOnly, const QString& yesCaption,
                     const QString& noCaption);
bool SelectFromCatalog(const QMetaObject* viewClass, TkvTable* table, bool readOnly);
// Browses the table; there is nothing to confirm.
void ViewTable(const QMetaObject* viewClass, TkvTable* table, bool readOnly);
// Edits one item in an editor frame of the class. When confirmed the post flag is
// cleared: the dialog has posted already, or there was nothing to post.
bool EditItemInDialog(const QString& caption, const QMetaObject* editorClass, TkvDBItem* item, bool& postFlag,
                      bool readOnly);
