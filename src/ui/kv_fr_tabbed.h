#pragma once
// Editors whose inner control is a set of pages. TFr_kv_CustomTabbedEditor is the base:
// the pages take the whole row below the title. TFr_kv_MemoTabbedEdit edits a text on
// the "Текст" page and shows it on the "Просмотр" page, by default as HTML.

#include "ui/kv_fr_customeditor.h"

#include <functional>

class QPlainTextEdit;
class QTabWidget;
class TkvHTMLView;

class TFr_kv_CustomTabbedEditor : public TFr_kv_CustomEditor {
  Q_OBJECT

public:
  explicit TFr_kv_CustomTabbedEditor(QWidget* parent = nullptr);

  QTabWidget* Tabs() const { return FTabs; }

  void ArrangeControls(TkvEditorArea& area) override;

  // The height is the owner's.
  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

private:
  QTabWidget* FTabs = nullptr;
};

class TFr_kv_MemoTabbedEdit : public TFr_kv_CustomTabbedEditor {
  Q_OBJECT

public:
  // May change the text shown; handled = true keeps the HTML view as it is.
  using TPreviewEvent = std::function<void(TFr_kv_MemoTabbedEdit* sender, QString& text, bool& handled)>;
  enum { pmNone = 0, pmHTML = 1 };

  explicit TFr_kv_MemoTabbedEdit(QWidget* parent = nullptr);

  QWidget* TabEdit() const { return FTabEdit; }
  QWidget* TabView() const { return FTabView; }
  QPlainTextEdit* TextEditor() const { return FTextEditor; }
  // None until the first preview.
  TkvHTMLView* HtmlView() const { return FHtmlView; }
  // Created on the first call.
  TkvHTMLView* GetHtmlView();

  const TPreviewEvent& OnPreview() const { return FOnPreview; }
  void SetOnPreview(const TPreviewEvent& handler) { FOnPreview = handler; }
  int PreviewMode() const { return FPreviewMode; }
  void SetPreviewMode(int mode) { FPreviewMode = mode; }

  QString GetText() const;
  // Nothing when equal; otherwise the preview follows while its page is shown.
  void SetText(const QString& text);
  void UpdatePreview();

  bool IsEmpty() const override;

protected:
  void TabsChange(int index);

private:
  QWidget* FTabEdit = nullptr;
  QWidget* FTabView = nullptr;
  QPlainTextEdit* FTextEditor = nullptr;
  TkvHTMLView* FHtmlView = nullptr;
  TPreviewEvent FOnPreview;
  int FPreviewMode = pmNone;
};
