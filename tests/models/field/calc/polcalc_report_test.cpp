// The field model's report options as XML: a filled-in set of options writes the stored
// reference byte for byte and reads back to the same options; the defaults, the plot
// modes and the heat-flux chart of a model without heat flux.

#include <gtest/gtest.h>

#include <QFile>

#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polreport.h"
#include "support/kv_test_env.h"

namespace polcalc_report_test {

// A model whose reports have no heat-flux chart, as the FDS model's.
class NoHeatFluxModel : public TkvPolModel {
public:
  NoHeatFluxModel() { FHasHeatFlux = false; }
};

// Every option away from its default, ids of the tables with an empty item between two.
void Fill(TkvPolReport& r) {
  r.FileFormat = "DOC";
  r.SectionNumber = "3.1";
  r.SectionTitle = "Склад <№2> & \"офис\"";
  r.MethodicSection = false;
  r.IncludeCombustibleData = false;
  r.ShowSchema = true;
  r.TableStep = 10;
  r.StartSecond = 30;
  r.EndSecond = 600;
  r.UseStartSecond = true;
  r.UseEndSecond = false;
  r.ShowCoChart = false;
  r.ShowCo2Chart = true;
  r.ShowO2Chart = false;
  r.ShowHClChart = true;
  r.ShowTemperatureChart = false;
  r.ShowDmChart = true;
  r.ShowqChart = false;
  r.PlotCountOnChart = 3;
  r.TablePlotsMode = TkvPolReport::pmSome;
  r.TablePlotIds = "a1;;b2;";
  r.ShowTables = true;
  r.ChartPlotsMode = TkvPolReport::pmAll;
  r.ChartPlotIds = "ignored";
  r.ShowCharts = true;
}

// The options a reader can tell apart, one line each.
std::string Describe(const TkvPolReport& r) {
  auto i = [](const kvInt& v) { return v.IsNull() ? std::string("null") : std::to_string(v.Value()); };
  std::string s;
  s += "format=" + r.FileFormat.toStdString() + " number=" + r.SectionNumber.toStdString() +
       " title=" + r.SectionTitle.toStdString() + " methodic=" + std::to_string(r.MethodicSection.Value()) + "\n";
  s += "fuel=" + std::to_string(r.IncludeCombustibleData) + " schema=" + std::to_string(r.ShowSchema) +
       " step=" + i(r.TableStep) + " start=" + i(r.StartSecond) + " end=" + i(r.EndSecond) +
       " useStart=" + std::to_string(r.UseStartSecond) + " useEnd=" + std::to_string(r.UseEndSecond) + "\n";
  s += "charts co=" + std::to_string(r.ShowCoChart) + " co2=" + std::to_string(r.ShowCo2Chart) +
       " o2=" + std::to_string(r.ShowO2Chart) + " hcl=" + std::to_string(r.ShowHClChart) +
       " t=" + std::to_string(r.ShowTemperatureChart) + " dm=" + std::to_string(r.ShowDmChart) +
       " q=" + std::to_string(r.ShowqChart) + " perChart=" + i(r.PlotCountOnChart) + "\n";
  s += "tables " + std::to_string(r.ShowTables) + " mode=" + std::to_string(r.TablePlotsMode) +
       " ids=" + r.TablePlotIds.toStdString() + "\n";
  s += "charts " + std::to_string(r.ShowCharts) + " mode=" + std::to_string(r.ChartPlotsMode) +
       " ids=" + r.ChartPlotIds.toStdString() + "\n";
  return s;
}

QByteArray Reference() {
  QFile file(kvtest::SourceDir() + "/tests/models/field/calc/polcalc_report_reference.xml");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  return file.readAll();
}

TEST(PolCalcReport, FilledOptionsWriteTheReferenceAndReadBackEqual) {
  TkvPolModel model;
  TkvPolReport* report = model.GetReport();
  Fill(*report);
  const QString xml = report->GetRequestXML();
  if (qEnvironmentVariableIsSet("KV_UPDATE_REFERENCES")) {
    QFile out(kvtest::SourceDir() + "/tests/models/field/calc/polcalc_report_reference.xml");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(xml.toUtf8());
  }
  EXPECT_EQ(xml.toUtf8().toStdString(), Reference().toStdString());

  TkvPolReport read;
  read.SetModel(&model);
  read.SetRequestXML(xml);
  // the empty item between the two ids is gone; the charts' list means nothing under ALL
  TkvPolReport expected;
  Fill(expected);
  expected.TablePlotIds = "a1;b2";
  expected.ChartPlotIds.clear();
  EXPECT_EQ(Describe(read), Describe(expected));
  // and writes the same text again
  EXPECT_EQ(read.GetRequestXML(), xml);
}

// The elements in their order with their texts; "_." ids only under SOME; a null number an
// empty text; tables switched off write NONE whatever their mode.
TEST(PolCalcReport, ElementsAndPlotModes) {
  struct Case {
    const char* Name;
    int Mode;
    bool Shown;
    const char* Ids;
    const char* Expect;  // the showPlotsTable text, then the ids element's children
  };
  const Case cases[] = {
      {"some, an empty item between", TkvPolReport::pmSome, true, "a;;b", "SOME|_.a,_.b"},
      {"some, ids only of separators", TkvPolReport::pmSome, true, ";;", "SOME|"},
      {"all", TkvPolReport::pmAll, true, "a;b", "ALL"},
      {"none", TkvPolReport::pmNone, true, "a", "NONE"},
      {"some but tables off", TkvPolReport::pmSome, false, "a", "NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPolModel model;
    TkvPolReport* report = model.GetReport();
    report->TablePlotsMode = c.Mode;
    report->ShowTables = c.Shown;
    report->TablePlotIds = c.Ids;
    TkvXMLDocument document;
    report->WriteXML(&document);
    TkvXMLNode* root = document.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "model");
    EXPECT_EQ(root->GetAttributeValue("className"), "voridaza.model::ReportFormat");
    QStringList names;
    for (int i = 0; i < root->GetChildCount(); ++i) names << root->GetChild(i)->Name();
    QStringList expectedNames = {"includeCombustibleData", "showSchema", "sectionNumber", "sectionTitle",
                                 "fileFormat", "methodicSection", "tableStep", "startSecond", "endSecond",
                                 "useStartSecond", "useEndSecond", "showCoChart", "showCo2Chart", "showO2Chart",
                                 "showHClChart", "showTemperatureChart", "showDmChart", "showqChart",
                                 "plotCountOnChart", "showPlotsTable"};
    const QStringList expect = QString(c.Expect).split('|');
    if (expect.size() > 1) expectedNames << "idsPlotsTable";
    expectedNames << "showPlotsChart";
    EXPECT_EQ(names.join(","), expectedNames.join(","));
    EXPECT_EQ(root->GetChildText("showPlotsTable"), expect[0]);
    EXPECT_EQ(root->GetChildText("endSecond"), "");
    EXPECT_EQ(root->GetChildText("includeCombustibleData"), "True");
    EXPECT_EQ(root->GetChildText("useStartSecond"), "False");
    if (expect.size() > 1) {
      QStringList ids;
      const TkvXMLNode* list = root->FindChild("idsPlotsTable", true);
      for (int i = 0; i < list->GetChildCount(); ++i) ids << list->GetChild(i)->Name();
      EXPECT_EQ(ids.join(","), expect[1]);
    }
  }
}

// Ids come back from a child's text when it has one, else from its name; the mode word in
// any case; a missing number reads 0, not null.
TEST(PolCalcReport, ReadsModesIdsAndMissingNumbers) {
  TkvPolModel model;
  TkvPolReport report;
  report.SetModel(&model);
  report.SetRequestXML(
      "<model className=\"voridaza.model::ReportFormat\"><showPlotsTable>some</showPlotsTable>"
      "<idsPlotsTable><_.x1/><y>z9</y></idsPlotsTable><showPlotsChart>bogus</showPlotsChart>"
      "<showqChart>True</showqChart></model>");
  EXPECT_EQ(report.TablePlotsMode, TkvPolReport::pmSome);
  EXPECT_EQ(report.TablePlotIds, "x1;z9");
  EXPECT_TRUE(report.ShowTables);
  EXPECT_EQ(report.ChartPlotsMode, TkvPolReport::pmNone);
  EXPECT_FALSE(report.ShowCharts);
  EXPECT_TRUE(report.ShowqChart);
  for (const kvInt* number : {&report.TableStep, &report.StartSecond, &report.EndSecond, &report.PlotCountOnChart}) {
    EXPECT_FALSE(number->IsNull());
    EXPECT_EQ(number->Value(), 0);
  }
}

// A model without heat flux neither writes nor reads the heat-flux chart.
TEST(PolCalcReport, NoHeatFluxNoChart) {
  NoHeatFluxModel model;
  TkvPolReport* report = model.GetReport();
  const QString xml = report->GetRequestXML();
  EXPECT_FALSE(xml.contains("showqChart")) << xml.toStdString();
  report->SetRequestXML("<model><showqChart>True</showqChart></model>");
  EXPECT_FALSE(report->ShowqChart);
}

// Defaults of new options and of an empty text; a model's request fills in the name and the
// maximum fire time; the order copies the options.
TEST(PolCalcReport, DefaultsRequestAndCopy) {
  TkvPolModel model;
  TkvPolReport fresh;
  TkvPolReport cleared;
  Fill(cleared);
  cleared.SetRequestXML(QString());
  const std::string defaults =
      "format=DOCX number=2.2.1 title= methodic=1\n"
      "fuel=1 schema=1 step=1 start=0 end=null useStart=0 useEnd=0\n"
      "charts co=1 co2=1 o2=1 hcl=1 t=1 dm=1 q=1 perChart=5\n"
      "tables 1 mode=2 ids=\n"
      "charts 1 mode=2 ids=\n";
  EXPECT_EQ(Describe(fresh), defaults);
  EXPECT_EQ(Describe(cleared), defaults);
  // the next calculation loaded into the model starts from the defaults
  Fill(*model.GetReport());
  model.ClearData();
  EXPECT_EQ(Describe(*model.GetReport()), defaults);

  model.SetName("Пожар");
  model.GetParams()->max_calc_time_second = 900;
  TkvPolReport requested;
  model.FillReportRequest(&requested);
  EXPECT_EQ(requested.SectionTitle, "Пожар");
  EXPECT_EQ(requested.EndSecond.Value(), 900);
  model.GetParams()->max_calc_time_second.SetNull();
  model.FillReportRequest(&requested);
  EXPECT_TRUE(requested.EndSecond.IsNull());

  TkvPolReport copy;
  TkvPolReport source;
  Fill(source);
  copy.AssignItem(&source);
  EXPECT_EQ(Describe(copy), Describe(source));
}

}  // namespace polcalc_report_test
