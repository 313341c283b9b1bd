/*
 * Declares a frame whose group box holds the text edit; FrameResize refits both each time the
 * frame is resized.
 */
#pragma once
// Titled multi-line text (at most 1000 characters).

#include <QWidget>

class QGroupBox;
class QTextEdit;

class Tj_fr_gb_richedit_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_gb_richedit_(QWidget* parent = nullptr);

  QGroupBox* gb_caption = nullptr;
  QTextEdit* re_text = nullptr;

  void FrameResize();

protected:
  void resizeEvent(QResizeEvent* e) override;
};
