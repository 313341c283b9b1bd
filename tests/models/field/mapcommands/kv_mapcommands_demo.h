#pragma once
// A map fixture over the demo's two-floor drawing (the draft warehouse) loaded from the
// stand-in; its demo rows go with the drawing.

#include "../../kv_test_demo.h"
#include "../calc/kv_polcalc_server_testutil.h"
#include "db/kv_query.h"
#include "models/field/calc/kv_polmodel.h"

#include <memory>
#include <optional>
#include <vector>

namespace kvmapcmdtest {

// Fixture: a map fixture over a calculation's drawing on kvpoltest::PolCalcServer.
template <class Fixture>
class TMapOnDemo : public Fixture {
protected:
  TMapOnDemo() : Fixture(std::vector<const char*>{}) {}

  std::unique_ptr<TkvPolModel> MakeModel() override {
    this->Scalar("SET client_min_messages = warning");
    FDemo.emplace(this->FConn, QString::fromStdString(this->FOwner));
    if (!FDemo->Load({QStringLiteral("40_computing_files.sql"), QStringLiteral("89_field_calc.sql")})) return nullptr;
    auto model = std::make_unique<TkvPolModel>();
    model->SetConnection(this->FConnection.get());
    model->SetID(FDemo->Id(QStringLiteral("df000000-0000-4000-8000-000000000006")));
    model->ClearData();
    TkvQuery query(nullptr, this->FConnection.get());
    model->LoadData(&query);
    model->EndLoad(true);
    return model;
  }
  void FreeDrawing() override {
    Fixture::FreeDrawing();
    FDemo.reset();
  }

  std::optional<kvtest::TDemoData> FDemo;
};

}  // namespace kvmapcmdtest
