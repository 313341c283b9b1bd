#pragma once
// Small titled wrappers around a single control (a check list with an optional search bar,
// a read-only text view) and the panel that dims an editor while it loads or saves.

#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/kv_fr_titled.h"

class QFrame;
class QLabel;
class QTextEdit;
class TFr_kv_ChekListBox;
class TkvCheckListBox;
class Tfr_kv_Search;

class TFr_kv_TitledCheckListBox : public TFr_kv_TitledControl {
  Q_OBJECT
public:
  explicit TFr_kv_TitledCheckListBox(QWidget* parent = nullptr);
  ~TFr_kv_TitledCheckListBox() override;

  TFr_kv_ChekListBox* ListBoxContainer = nullptr;

  TkvCheckListBox* GetCheckListBox() const;
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // The bar is made on the first call, at the bottom of the frame and bound to the list;
  // showCancel decides the cancel button of that first call.
  Tfr_kv_Search* GetSearch(bool showCancel);
  // None until GetSearch was called.
  Tfr_kv_Search* SearchFrame() const { return FSearch; }

protected:
  virtual void ApplyReadOnly();

private:
  bool FReadOnly = false;
  Tfr_kv_Search* FSearch = nullptr;
};

class TFr_kv_TitledRichEdit : public TFr_kv_TitledControl {
  Q_OBJECT
public:
  explicit TFr_kv_TitledRichEdit(QWidget* parent = nullptr);
  ~TFr_kv_TitledRichEdit() override;

  QTextEdit* Edit = nullptr;

  QString GetText() const;
  void SetText(const QString& value);
};

// Covers its parent with a dimmed picture of it and a small status box in the middle.
// Owners create it over their whole client area and free it when the operation ends.
class TFr_kv_BackgraundStatusPanel : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_BackgraundStatusPanel(QWidget* parent = nullptr);
  ~TFr_kv_BackgraundStatusPanel() override;

  QFrame* Panel = nullptr;
  QFrame* Bevel = nullptr;
  QLabel* TitleLabel = nullptr;
  QLabel* Text = nullptr;

  void SetTitle(const QString& text);
  // "prefix: text" (no separator when either is empty); the change shows at once, even in
  // the middle of a long operation.
  void SetStatusText(const QString& prefix, const QString& text);

  // The dimmed picture of the parent, as last taken.
  const QImage& Bitmap() const { return FBitmap; }
  void TakeSnapshot();
  void LayoutPanel();

  // Every byte of the picture's rows at 70 % of its value.
  static void Dim(QImage& image);

protected:
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  QImage FBitmap;
  bool FInSnapshot = false;
};
