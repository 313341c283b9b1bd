#pragma once
// The critical time of each hazard at each measurement section, with the necessary
// evacuation time, as the server computed them.

#include <QString>

#include <memory>
#include <vector>

#include "core/kv_array.h"
#include "core/kv_nullable.h"
#include "models/field/calc/kv_polresultpart.h"

class TkvPolPlot;

// The caption of a hazard key ("OFP_T" ...), any case; empty for an unknown key.
QString FindOFPCaption(const QString& key);

struct TkvPolCriticalOfp {
  // The drawing's section, null when it is not in the drawing.
  TkvPolPlot* Plot = nullptr;
  QString PlotName;
  QString DffName;
  QString Caption;
  kvDouble Time;
  kvDouble Value;
  // 0.8 of Time; null unless Time is above 0.
  kvDouble EvacuationTime;
  // This hazard gives the section's smallest critical time.
  bool Decisive = false;
};
using TkvPolCriticalOfpArray = TkvArray<TkvPolCriticalOfp*>;

class TkvPolCalcResultData : public TkvPolResultPart {
public:
  explicit TkvPolCalcResultData(const QString& schemeName);
  ~TkvPolCalcResultData() override;

  QString ClassName() const override { return QStringLiteral("TkvPolCalcResultData"); }
  const TkvPolCriticalOfpArray& GetRows() const { return FRows; }

protected:
  void DoClear() override;
  // Also writes each section's smallest critical time into the drawing's section.
  void LoadFromQuery(TkvQuery* query) override;

private:
  TkvPolCriticalOfpArray FRows;
  std::vector<std::unique_ptr<TkvPolCriticalOfp>> FStore;
};
