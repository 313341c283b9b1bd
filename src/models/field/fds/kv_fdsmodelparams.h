#pragma once
// The FDS model's parameters row: the field model's fields less the ones FDS has no use
// for, plus the fire load's base material (id, molar mass, coefficient A, report name).

#include "models/field/calc/kv_polmodelparams.h"

class TkvFdsCombustible;

class TkvFdsModelParams : public TkvPolModelParams {
public:
  using TkvPolModelParams::TkvPolModelParams;

  // The field model's values without is_linear_speed_crop2_10min, t_st, critical_q and ef;
  // id_base_mat_cs, mf, a, name_base_mat_cs after error_3d (then the full form's graphic_data).
  void WriteFields(TkvDBFields* fields, bool full) override;
  // The field model's columns except critical_q, ef, count_restart_video,
  // is_linear_speed_crop2_10min, debug, id_stage_video and drawing_scale (those keep their
  // values); the material's four; in the full form fds_file_in, data_name and
  // data_archive_flag into the model.
  void ReadFields(TkvDataSet* row, bool full) override;

  // The fire load as the FDS one; null when the model made another.
  TkvFdsCombustible* GetFdsCombustible() const;
};
