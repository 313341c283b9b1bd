#pragma once
// A titled frame that edits an HTML text on one tab and previews it on the other; the
// preview is made when first shown and reloaded from the text at every page change.

#include "ui/kv_fr_titled.h"

#include <QString>

class QPlainTextEdit;
class QTabWidget;
class TkvHTMLView;

class TFr_kv_HTMLEdit : public TFr_kv_TitledControl {
  Q_OBJECT

public:
  explicit TFr_kv_HTMLEdit(QWidget* parent = nullptr);
  ~TFr_kv_HTMLEdit() override;

  QTabWidget* Tabs = nullptr;
  QWidget* TabText = nullptr;
  QWidget* TabHTML = nullptr;

  QPlainTextEdit* Editor() const { return FEditor; }
  // None until the preview page was first shown.
  TkvHTMLView* Preview() const { return FPreview; }

  QString GetText() const;
  void SetText(const QString& text);
  bool IsEmpty() const;
  void SetReadOnly(bool value);

  void TabsChange();

private:
  QPlainTextEdit* FEditor = nullptr;
  TkvHTMLView* FPreview = nullptr;
};
