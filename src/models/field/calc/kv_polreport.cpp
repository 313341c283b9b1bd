/*
 * Keeps the options of a calculation report and turns them into XML and back. WriteFormat and
 * ReadFormat use the same element names, and the plot selections for tables and charts go through
 * one pair of helpers, WritePlots and ReadPlots. A selection is a mode (none, some, all) plus a
 * list of ids joined by semicolons, which counts only for "some". ShowTables and ShowCharts follow
 * from the modes when a selection is set or read, and on writing a false one turns its mode into
 * NONE.
 */
#include "models/field/calc/kv_polreport.h"

#include <QStringList>

#include "core/kv_xmlnode.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/drawing/kv_polsensors.h"

namespace kv_polreport_impl {

// Both directions look elements up by these names. If one is changed, XML saved under the old name
// is no longer found by ReadFormat.
const QString ElIncludeCombustibleData = QStringLiteral("includeCombustibleData");
const QString ElShowSchema = QStringLiteral("showSchema");
const QString ElSectionNumber = QStringLiteral("sectionNumber");
const QString ElSectionTitle = QStringLiteral("sectionTitle");
const QString ElFileFormat = QStringLiteral("fileFormat");
const QString ElMethodicSection = QStringLiteral("methodicSection");
const QString ElTableStep = QStringLiteral("tableStep");
const QString ElStartSecond = QStringLiteral("startSecond");
const QString ElEndSecond = QStringLiteral("endSecond");
const QString ElUseStartSecond = QStringLiteral("useStartSecond");
const QString ElUseEndSecond = QStringLiteral("useEndSecond");
const QString ElShowCoChart = QStringLiteral("showCoChart");
const QString ElShowCo2Chart = QStringLiteral("showCo2Chart");
const QString ElShowO2Chart = QStringLiteral("showO2Chart");
const QString ElShowHClChart = QStringLiteral("showHClChart");
const QString ElShowTemperatureChart = QStringLiteral("showTemperatureChart");
const QString ElShowDmChart = QStringLiteral("showDmChart");
const QString ElShowqChart = QStringLiteral("showqChart");
const QString ElPlotCountOnChart = QStringLiteral("plotCountOnChart");
const QString ElShowPlotsTable = QStringLiteral("showPlotsTable");
const QString ElIdsPlotsTable = QStringLiteral("idsPlotsTable");
const QString ElShowPlotsChart = QStringLiteral("showPlotsChart");
const QString ElIdsPlotsChart = QStringLiteral("idsPlotsChart");
// element names must not start with a digit
const QString IdPrefix = QStringLiteral("_.");
const QString DefaultFileFormat = QStringLiteral("DOCX");
const QString DefaultSectionNumber = QStringLiteral("2.2.1");
// Indexed by the pm constants, so the order has to match pmNone, pmSome, pmAll.
const QString ModeWords[] = {QStringLiteral("NONE"), QStringLiteral("SOME"), QStringLiteral("ALL")};

// The range test guards the array index; a mode outside it is written as NONE.
QString ModeWord(int mode) {
  return mode >= TkvPolReport::pmNone && mode <= TkvPolReport::pmAll ? ModeWords[mode] : ModeWords[0];
}

// Case does not matter. An empty or unknown word counts as none, so no plots are shown for it.
int ModeOfWord(const QString& word) {
  if (word.compare(ModeWords[TkvPolReport::pmAll], Qt::CaseInsensitive) == 0) return TkvPolReport::pmAll;
  if (word.compare(ModeWords[TkvPolReport::pmSome], Qt::CaseInsensitive) == 0) return TkvPolReport::pmSome;
  return TkvPolReport::pmNone;
}

void WritePlots(TkvXMLNode* element, const QString& modeName, const QString& idsName, bool shown, int mode,
                const QString& ids) {
  // A hidden section is written as NONE and its ids are left out, so the selection behind it does
  // not come back on the next read.
  const int written = shown ? mode : TkvPolReport::pmNone;
  element->AddTextChild(modeName, ModeWord(written));
  if (written != TkvPolReport::pmSome) return;
  TkvXMLNode* list = element->AddChild(idsName);
  // Each id becomes the name of an empty child: "12;15" gives the children "_.12" and "_.15".
  // Empty parts, as in "12;;15", are skipped.
  for (const QString& id : ids.split(QLatin1Char(';'), Qt::SkipEmptyParts)) list->AddChild(IdPrefix + id);
}

void ReadPlots(TkvXMLNode* element, const QString& modeName, const QString& idsName, int& mode, QString& ids) {
  // Both outputs are set in every case, so nothing of an earlier selection remains. With SOME but
  // no list element the mode stays and the ids are empty.
  mode = ModeOfWord(element->GetChildText(modeName));
  ids.clear();
  if (mode != TkvPolReport::pmSome) return;
  const TkvXMLNode* list = element->FindChild(idsName, true);
  QStringList found;
  for (int i = 0; list && i < list->GetChildCount(); ++i) {
    const TkvXMLNode* child = list->GetChild(i);
    // Text between the elements, such as line breaks of indented XML, is not an id.
    if (child->IsTextNode()) continue;
    // An id may also stand as the child's text, which then wins over the name. Otherwise the name
    // is used without its prefix, so "_.12" gives "12"; a name without the prefix is taken whole.
    QString id = child->Text();
    if (id.isEmpty()) {
      id = child->Name();
      if (id.startsWith(IdPrefix)) id.remove(0, IdPrefix.size());
    }
    found << id;
  }
  ids = found.join(QLatin1Char(';'));
}

// Null becomes an empty text, which keeps "no end second" apart from second 0.
QString IntText(const kvInt& value) { return value.IsNull() ? QString() : QString::number(value.Value()); }

// Without a table the mode is none. Ids are collected only for a partial selection, since none and
// all need no list.
void SelectionOf(const TkvPolReportPlotTable* plots, int& mode, QString& ids) {
  mode = plots ? KvPolSelectionState(plots) : TkvPolReport::pmNone;
  ids.clear();
  if (mode != TkvPolReport::pmSome) return;
  ids = KvPolJoinSelected(plots, QString(), QStringLiteral(";"));
  // The ids are kept without a closing separator: "12;15;" becomes "12;15", the same form that
  // ReadPlots makes.
  if (ids.endsWith(QLatin1Char(';'))) ids.chop(1);
}

}  // namespace kv_polreport_impl

// The qualified call runs the version of this class, which is what a virtual call inside a
// constructor would do anyway. A new report so starts with the defaults.
TkvPolReport::TkvPolReport(TCollection* collection) : TkvReport(collection) { TkvPolReport::ClearFormat(); }

TkvPolModel* TkvPolReport::GetModel() const {
  // A model set directly takes precedence. Otherwise the report's calculation is used, and the
  // result is null if that is not a TkvPolModel.
  if (FModel) return FModel;
  return dynamic_cast<TkvPolModel*>(GetCalculation());
}

bool TkvPolReport::HasHeatFlux() const {
  TkvPolModel* model = GetModel();
  // Without a model the heat flux counts as present, so the option is still written and read.
  return !model || model->HasHeatFlux();
}

void TkvPolReport::SetTablePlots(const TkvPolReportPlotTable* plots) {
  kv_polreport_impl::SelectionOf(plots, TablePlotsMode, TablePlotIds);
  // Kept in step with the mode here, because WriteFormat looks at both and would write NONE for a
  // false flag.
  ShowTables = TablePlotsMode != pmNone;
}

void TkvPolReport::SetChartPlots(const TkvPolReportPlotTable* plots) {
  kv_polreport_impl::SelectionOf(plots, ChartPlotsMode, ChartPlotIds);
  ShowCharts = ChartPlotsMode != pmNone;
}

void TkvPolReport::ClearFormat() {
  using namespace kv_polreport_impl;
  // The base resets first, so the values below have the last word on fields that both set.
  TkvReport::ClearFormat();
  FileFormat = DefaultFileFormat;
  SectionNumber = DefaultSectionNumber;
  MethodicSection = true;
  SectionTitle.clear();
  IncludeCombustibleData = true;
  ShowSchema = true;
  TableStep = 1;
  StartSecond = 0;
  // No end is preset: null here, written as an empty element.
  EndSecond.SetNull();
  UseStartSecond = false;
  UseEndSecond = false;
  ShowCoChart = ShowCo2Chart = ShowO2Chart = ShowHClChart = true;
  ShowqChart = true;
  ShowTemperatureChart = ShowDmChart = true;
  PlotCountOnChart = 5;
  // All plots are shown at first, so the id lists can stay empty.
  TablePlotsMode = ChartPlotsMode = pmAll;
  TablePlotIds.clear();
  ChartPlotIds.clear();
  ShowTables = ShowCharts = true;
}

// Writes the options in a fixed order, while ReadFormat finds each by name and does not depend on
// it.
void TkvPolReport::WriteFormat(TkvXMLNode* element) {
  using namespace kv_polreport_impl;
  element->AddBoolChild(ElIncludeCombustibleData, IncludeCombustibleData);
  element->AddBoolChild(ElShowSchema, ShowSchema);
  element->AddTextChild(ElSectionNumber, SectionNumber);
  element->AddTextChild(ElSectionTitle, SectionTitle);
  element->AddTextChild(ElFileFormat, FileFormat);
  element->AddBoolChild(ElMethodicSection, MethodicSection.Value());
  element->AddTextChild(ElTableStep, IntText(TableStep));
  element->AddTextChild(ElStartSecond, IntText(StartSecond));
  element->AddTextChild(ElEndSecond, IntText(EndSecond));
  element->AddBoolChild(ElUseStartSecond, UseStartSecond);
  element->AddBoolChild(ElUseEndSecond, UseEndSecond);
  element->AddBoolChild(ElShowCoChart, ShowCoChart);
  element->AddBoolChild(ElShowCo2Chart, ShowCo2Chart);
  element->AddBoolChild(ElShowO2Chart, ShowO2Chart);
  element->AddBoolChild(ElShowHClChart, ShowHClChart);
  element->AddBoolChild(ElShowTemperatureChart, ShowTemperatureChart);
  element->AddBoolChild(ElShowDmChart, ShowDmChart);
  // Left out altogether when the model has no heat flux; ReadFormat then gives false without
  // looking for it.
  if (HasHeatFlux()) element->AddBoolChild(ElShowqChart, ShowqChart);
  element->AddTextChild(ElPlotCountOnChart, IntText(PlotCountOnChart));
  WritePlots(element, ElShowPlotsTable, ElIdsPlotsTable, ShowTables, TablePlotsMode, TablePlotIds);
  WritePlots(element, ElShowPlotsChart, ElIdsPlotsChart, ShowCharts, ChartPlotsMode, ChartPlotIds);
}

void TkvPolReport::ReadFormat(TkvXMLNode* element) {
  using namespace kv_polreport_impl;
  FileFormat = element->GetChildText(ElFileFormat);
  SectionTitle = element->GetChildText(ElSectionTitle);
  SectionNumber = element->GetChildText(ElSectionNumber);
  MethodicSection = element->GetChildBool(ElMethodicSection);
  IncludeCombustibleData = element->GetChildBool(ElIncludeCombustibleData);
  ShowSchema = element->GetChildBool(ElShowSchema);
  UseStartSecond = element->GetChildBool(ElUseStartSecond);
  UseEndSecond = element->GetChildBool(ElUseEndSecond);
  ShowCoChart = element->GetChildBool(ElShowCoChart);
  ShowCo2Chart = element->GetChildBool(ElShowCo2Chart);
  ShowO2Chart = element->GetChildBool(ElShowO2Chart);
  ShowHClChart = element->GetChildBool(ElShowHClChart);
  // The model decides first: even if the XML asks for this chart, it stays off for a model without
  // heat flux. The model should therefore be known before the options are read.
  ShowqChart = HasHeatFlux() && element->GetChildBool(ElShowqChart);
  ShowTemperatureChart = element->GetChildBool(ElShowTemperatureChart);
  ShowDmChart = element->GetChildBool(ElShowDmChart);
  TableStep = element->GetChildInt(ElTableStep);
  StartSecond = element->GetChildInt(ElStartSecond);
  EndSecond = element->GetChildInt(ElEndSecond);
  PlotCountOnChart = element->GetChildInt(ElPlotCountOnChart);
  ReadPlots(element, ElShowPlotsTable, ElIdsPlotsTable, TablePlotsMode, TablePlotIds);
  ReadPlots(element, ElShowPlotsChart, ElIdsPlotsChart, ChartPlotsMode, ChartPlotIds);
  // The XML has no element for these two flags, so they are derived from the modes just read.
  ShowTables = TablePlotsMode != pmNone;
  ShowCharts = ChartPlotsMode != pmNone;
}

void TkvPolReport::DoAssign(TkvDBItem* source) {
  TkvReport::DoAssign(source);
  auto* other = dynamic_cast<TkvPolReport*>(source);
  // A source of another report type has had its base part copied by then; the options of this
  // class keep their values.
  if (!other) return;
  SectionTitle = other->SectionTitle;
  IncludeCombustibleData = other->IncludeCombustibleData;
  ShowSchema = other->ShowSchema;
  TableStep = other->TableStep;
  StartSecond = other->StartSecond;
  EndSecond = other->EndSecond;
  UseStartSecond = other->UseStartSecond;
  UseEndSecond = other->UseEndSecond;
  ShowCoChart = other->ShowCoChart;
  ShowCo2Chart = other->ShowCo2Chart;
  ShowO2Chart = other->ShowO2Chart;
  ShowHClChart = other->ShowHClChart;
  ShowqChart = other->ShowqChart;
  ShowTemperatureChart = other->ShowTemperatureChart;
  ShowDmChart = other->ShowDmChart;
  PlotCountOnChart = other->PlotCountOnChart;
  // Mode, ids and flag of each selection are copied together, so that the three still agree in the
  // copy.
  TablePlotsMode = other->TablePlotsMode;
  TablePlotIds = other->TablePlotIds;
  ChartPlotsMode = other->ChartPlotsMode;
  ChartPlotIds = other->ChartPlotIds;
  ShowTables = other->ShowTables;
  ShowCharts = other->ShowCharts;
}
