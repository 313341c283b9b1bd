/*
 * Registers the first holder built as the program's own and frees, on destruction, the dialogs its
 * slots still hold; a dialog deleted earlier reads as null there, and deleting null does nothing.
 */
#include "models/common/gui/kv_modeldialogs.h"

TkvModelDialogs* kv_model_dialogs = nullptr;

TkvModelDialogs::TkvModelDialogs() {
  setObjectName(QStringLiteral("model_dialogs"));
  if (!kv_model_dialogs) kv_model_dialogs = this;
}

TkvModelDialogs::~TkvModelDialogs() {
  for (QPointer<QDialog>* slot : {&f_int_model_embrasure, &f_int_model_placement, &f_int_model_report,
                                  &f_int_model_embrasure_shema_select, &f_zon_model_embrasure, &f_zon_model_placement,
                                  &f_zon_model_report, &f_zon_model_embrasure_shema_select, &f_ete_it_model_report})
    delete slot->data();
  if (kv_model_dialogs == this) kv_model_dialogs = nullptr;
}
