/*
 * Supplies a fixed calculation for plot and person tests, and a way to check saved bytes against
 * hand-built ones. The getters of the calculation read plain public fields, so a test changes a
 * default by assigning the field. For stream checks, a save callback runs against an in-memory
 * buffer, and its output can be compared with a byte array built up through chained calls.
 */
#pragma once
// A calculation with the people defaults plots and persons fall back to, owning one plot
// table (not floor-based); for tests of plots, persons and results.

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>
#include <memory>

#include "calc/kv_calculation.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace eteit_testcalc {

class Calc : public TkvCalculation, public IkvEteItCalculation {
public:
  Calc() {
    Plots = new T_kv_EteItPlotTable(this);
    Plots->AfterConstruction();
  }
  void GetFileType(TkvCalcTypeInfo& info) override { info.Code = 8; }

  TkvCalculation* AsCalculation() override { return this; }
  kvDouble GetA() const override { return A; }
  kvDouble GetC() const override { return C; }
  kvDouble GetT0() const override { return T0; }
  kvDouble GetPeopleProjection() const override { return Projection; }
  kvInt GetMobilityGroupID() const override { return Group; }
  QString GetTypicalProjectionID() const override { return TypicalID; }
  int GetModelVersionData() const override { return 1; }
  // Only ever raises the flag; a test that reuses the calculation has to clear the field itself.
  void SetCongestedFlag() override { Congested = true; }

  T_kv_EteItPlotTable* Plots;
  kvDouble A = 0.5;
  kvDouble C = 0.32;
  kvDouble T0 = 1.5;
  kvDouble Projection = 0.125;
  kvInt Group = 1;
  QString TypicalID = QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada6608");
  bool Congested = false;

  T_kv_EteItPlot* AddPlot(const QString& name, double length) {
    auto* plot = static_cast<T_kv_EteItPlot*>(Plots->AddItem());
    plot->SetName(name);
    plot->LengthField() = length;
    return plot;
  }
};

struct CalcDeleter {
  void operator()(Calc* calc) const { TkvCalculation::Free(calc); }
};
using TCalcPtr = std::unique_ptr<Calc, CalcDeleter>;
inline TCalcPtr MakeCalc() { return TCalcPtr(new Calc()); }

// The little-endian forms of TkvStreamIO, to spell expected streams out by hand.
class Bytes {
public:
  // Appends the bytes as they stand, so multi-byte values must be converted to little-endian
  // before they get here.
  Bytes& Raw(const void* data, int size) {
    FData.append(static_cast<const char*>(data), size);
    return *this;
  }
  Bytes& Bool(bool v) {
    const char b = v ? 1 : 0;
    return Raw(&b, 1);
  }
  Bytes& Int32(int32_t v) {
    const int32_t le = qToLittleEndian(v);
    return Raw(&le, 4);
  }
  Bytes& Double(double v) {
    // The bit pattern goes through an integer so that the byte order can be swapped; 0.5 ends in
    // the bytes E0 3F.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = qToLittleEndian(bits);
    return Raw(&bits, 8);
  }
  // The length counts UTF-16 units, not bytes, and no terminator follows: "ab" takes 4 + 4 + 2 * 2
  // = 12 bytes.
  Bytes& Text(const QString& s) {
    Int32(3).Int32(int32_t(s.size()));
    for (QChar ch : s) {
      const uint16_t u = qToLittleEndian(ch.unicode());
      Raw(&u, 2);
    }
    return *this;
  }
  // The value is written even when the null flag is set, so the size stays at 5 bytes.
  Bytes& KvInt(int v, bool isNull) { return Int32(v).Bool(isNull); }
  Bytes& KvDouble(double v, bool isNull) { return Double(v).Bool(isNull); }
  Bytes& Null() { return KvDouble(0, true); }
  // A row's base block: tag, read-only flag, id.
  Bytes& Item(const QString& id) { return Double(double(0xAAFFCBFBu)).Bool(false).Text(id); }
  // A table's item stream header.
  Bytes& Table(int count) { return Int32(int32_t(0xAAFFCBFAu)).Int32(1).Int32(count); }
  const QByteArray& Data() const { return FData; }

private:
  QByteArray FData;
};

// The callback must not keep the device pointer, as the buffer is local to this call.
template <class F>
QByteArray Written(F save) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  save(&buffer);
  return buffer.data();
}

}  // namespace eteit_testcalc
