#pragma once
// The context of an expert-system question: which calculation and edit transaction it
// belongs to. Answer controls that keep data of their own (IkvCalculationData,
// ui/kv_dyncontrol.h) receive it; the framework passes it through without reading it.

#include <QString>

class TkvCalculation;

struct TkvCalculationDataRecord {
  QString CalcID;
  QString TID;         // the open edit transaction; empty outside one
  QString SchemaName;  // "sh_computing_es_fsr", ...
  QString SystemName;  // "es_fsr", ...; "test" for a knowledge-base test run
  TkvCalculation* Calculation = nullptr;  // not owned
};

using TkvCalcInfo = TkvCalculationDataRecord;
