#pragma once
// A running field-model calculation of its own on the stand-in with grid rows put in by
// the schema's owner, and a model on the owner's client handle whose free volume holds
// the grid.

#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/calc/kv_polfreevolume.h"
#include "models/field/calc/kv_polmodel.h"
#include "../drawing/kv_polserver_testutil.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

namespace kvpolgridtest {

inline std::string Num(double v) { return QString::number(v, 'g', 17).toStdString(); }

class PolGridServer : public kvpoltest::PolCalcFileServer {
protected:
  PolGridServer() : PolCalcFileServer({"tbl_sys_grid_s", "tbl_sys_grid_rectangle_s", "tbl_sys_grid_line_segment_s"}) {}

  void SetUp() override {
    PolCalcFileServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Model = std::make_unique<TkvPolModel>();
    Model->SetConnection(FConnection.get());
    Model->SetID(QString::fromStdString(FCalc));
    Model->SetStatus(kvInt(7));
  }
  void TearDown() override {
    Model.reset();
    PolCalcFileServer::TearDown();
  }

  TkvPol3dGrid* Grid() const { return Model->GetFreeVolume()->GetGrid(); }

  void AddRange(double tIn, double tOut) {
    Scalar("INSERT INTO sh_computing_field.tbl_sys_grid_s (id_calc, t_in, t_out) VALUES ('" + FCalc + "', " +
           Num(tIn) + ", " + Num(tOut) + ")");
  }
  // Corners 1 to 4 as x, y, z each.
  void AddRect(double tIn, double tOut, int tp, const std::array<double, 12>& c) {
    std::string values;
    for (double v : c) values += ", " + Num(v);
    Scalar("INSERT INTO sh_computing_field.tbl_sys_grid_rectangle_s (id_calc, t_in, t_out, tp, x1, y1, z1, x2, y2, z2, "
           "x3, y3, z3, x4, y4, z4) VALUES ('" +
           FCalc + "', " + Num(tIn) + ", " + Num(tOut) + ", " + std::to_string(tp) + values + ")");
  }
  // A square in the plane z = 0 from (x, y) with side a.
  void AddSquare(double tIn, double tOut, int tp, double x, double y, double a) {
    AddRect(tIn, tOut, tp, {x, y, 0, x + a, y, 0, x, y + a, 0, x + a, y + a, 0});
  }
  void AddLine(double tIn, double tOut, const std::array<double, 6>& e) {
    std::string values;
    for (double v : e) values += ", " + Num(v);
    Scalar("INSERT INTO sh_computing_field.tbl_sys_grid_line_segment_s (id_calc, t_in, t_out, x1, y1, z1, x2, y2, "
           "z2) VALUES ('" +
           FCalc + "', " + Num(tIn) + ", " + Num(tOut) + values + ")");
  }

  std::unique_ptr<TkvPolModel> Model;
};

}  // namespace kvpolgridtest
