#include "models/zone/gui/kv_zonmodeldialogs.h"

#include "models/common/gui/kv_modeldialogs.h"
#include "models/zone/gui/u_f_zon_model_embrasure.h"
#include "models/zone/gui/u_f_zon_model_embrasure_shema_select.h"
#include "models/zone/gui/u_f_zon_model_placement.h"

void MakeZonModelDialogs() {
  // without a holder there is nothing to keep them in: the frames make their own
  if (!kv_model_dialogs) return;
  zon_model_placement_form(nullptr);
  zon_model_embrasure_form(nullptr);
  zon_model_embrasure_shema_select_form(nullptr);
}
