#pragma once
// The older models' dialogs are shared by every editor frame of their model: one holder,
// made once at start-up, keeps one of each; a slot stays empty until its dialog exists.

#include <QDialog>
#include <QObject>
#include <QPointer>

class TkvModelDialogs : public QObject {
  Q_OBJECT
public:
  // The first holder made is the program's (kv_model_dialogs).
  TkvModelDialogs();
  // Frees the dialogs still held.
  ~TkvModelDialogs() override;

  QPointer<QDialog> f_int_model_embrasure;
  QPointer<QDialog> f_int_model_placement;
  QPointer<QDialog> f_int_model_report;
  QPointer<QDialog> f_int_model_embrasure_shema_select;
  QPointer<QDialog> f_zon_model_embrasure;
  QPointer<QDialog> f_zon_model_placement;
  QPointer<QDialog> f_zon_model_report;
  QPointer<QDialog> f_zon_model_embrasure_shema_select;
  QPointer<QDialog> f_ete_it_model_report;
};

// The program's holder; null before start-up made it and after it went.
extern TkvModelDialogs* kv_model_dialogs;
