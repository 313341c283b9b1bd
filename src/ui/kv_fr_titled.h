#pragma once
// A titled group box around a container panel; the container reads "Нет данных" until
// a control covers it.

#include <QFrame>
#include <QString>
#include <QWidget>

class QGroupBox;

// A panel that draws its caption centred beneath its children.
class TkvCaptionPanel : public QFrame {
  Q_OBJECT
public:
  explicit TkvCaptionPanel(QWidget* parent = nullptr);
  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value);

protected:
  void paintEvent(QPaintEvent* e) override;

private:
  QString FCaption;
};

class TFr_kv_TitledControl : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_TitledControl(QWidget* parent = nullptr);
  ~TFr_kv_TitledControl() override;

  QWidget* CenterPanel = nullptr;
  QGroupBox* TitleControl = nullptr;
  TkvCaptionPanel* Container = nullptr;

  QString GetTitle() const;
  void SetTitle(const QString& value);

  // Places the group box and the container inside the centre panel.
  void LayoutTitle();

protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  // The frame's top-to-bottom column: top bars, the centre panel, bottom bars.
  class QVBoxLayout* FrameLayout() const { return FLayout; }

private:
  class QVBoxLayout* FLayout = nullptr;
};
