#pragma once
// The page viewer of a PDF document with its page chooser.

#include "ui/kv_fr_objectedit.h"

class QLabel;
class QPushButton;
class QSlider;
class TkvPDFViewBase;

class TFr_kv_PDFView : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_PDFView(QWidget* parent = nullptr);

  QWidget* TopPanel = nullptr;
  QLabel* LabelPage = nullptr;
  QPushButton* BtnPrevios = nullptr;
  QPushButton* BtnNext = nullptr;
  QSlider* TrackBar = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* Image = nullptr;

  TkvPDFViewBase* View() const { return Object().As<TkvPDFViewBase>(); }

  void UpdatePageControls();
  void ShowPage();
  void BtnPreviosClick();
  void BtnNextClick();
  void TrackBarChange();

  void LoadFromObject() override;
  bool SaveToObject() override { return true; }

protected:
  void resizeEvent(QResizeEvent* event) override;
};

struct TkvPDFPageChoice {
  int Page = -1;                  // out
  bool AcceptSinglePage = false;  // a one-page file is taken without asking
  bool Extract = false;           // the chosen page goes into a new file
  QString ExtractedFileName;      // out
};

// Opens the file (its failures raise) and lets the user choose a page; true when chosen
// (and, when asked, extracted).
bool ChoosePDFPage(const QString& fileName, TkvPDFPageChoice& options);
bool ShowPDFPageChooser(TkvPDFViewBase* view);
