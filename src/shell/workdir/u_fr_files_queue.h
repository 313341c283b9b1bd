#pragma once
// The calculation queue of the logged-in user: the upper grid lists the calculations
// waiting with their places, the lower one those the computing programs run, with the
// expected duration and end. Read-only; the user refreshes it by hand.

#include <QString>
#include <QWidget>

class QSplitter;
class Tj_fr_sg_control_;

class Tfr_files_queue_ : public QWidget {
  Q_OBJECT
public:
  explicit Tfr_files_queue_(QWidget* parent = nullptr);

  Tj_fr_sg_control_* sg_files_queue = nullptr;
  QSplitter* Splitter1 = nullptr;
  Tj_fr_sg_control_* sg_files_get_counter_stat = nullptr;

  // Fills both grids from the server; a failed queue statement leaves the second alone.
  void sg_files_queue_selectClick();

  // The statements for a user, the id written as an SQL literal.
  static QString QueueSQL(const QString& userId);
  static QString CounterStatSQL(const QString& userId);
  // The grid text of a file type code; an empty text stands for NULL.
  static QString FileTypeText(const QString& code);
  // A duration in seconds as "hh:mm:ss" (hours beyond 24 kept); "-" for NULL.
  static QString DurationText(const QString& seconds);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Registers the frame's maker for the menu key "Tfr_files_queue_".
void RegisterKvFilesQueueFrame();
