// The expert-system editor outside edit mode, over calculations in the states the server
// leaves them in: the warnings, the buttons and captions of each kind, an unknown kind,
// and which report-order editor each report mode opens.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <memory>

#include "calc/gui/kv_fr_reportstableview.h"
#include "expert/gui/kv_expertgui.h"
#include "expert/gui/kv_fr_esfsrmodeledit.h"
#include "expert/gui/kv_fr_esreportitemedit.h"
#include "expert/kv_expertsystem.h"
#include "support/kv_test_errors.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_textedit.h"

namespace esmodeledit_test {

// A calculation as a load would leave it.
class ProbeCalc : public T_kv_ExpertSystem {
public:
  explicit ProbeCalc(const TkvEsKindInfo& kind) : T_kv_ExpertSystem(nullptr, kind) {}
  QString BuildResultHtml() override { return QStringLiteral("<p>страница</p>"); }
  // as the calculations kind answers
  bool CanExport() const override { return FKind.Code != kvEsCalcCode; }
  // Writes the protected fields of the base directly, so a test reaches a state without a server
  // or a load. Bind calls it before the frame gets the calculation, so the frame already sees the
  // final state when it is bound.
  void Set(bool unavailable, bool next, bool reportParam, const kvInt& mode) {
    FUnavailable = unavailable;
    FHasNextQuestion = next;
    FHasReportParam = reportParam;
    FReportMode = mode;
  }
};

// A calculation is released through TkvCalculation::Free instead of a plain delete, so each
// unique_ptr to a ProbeCalc here names this deleter.
struct ProbeFree {
  void operator()(ProbeCalc* calc) const { TkvCalculation::Free(calc); }
};

// Holds one editor frame and the one calculation bound to it. The calculation belongs to Calc; the
// frame is only handed its raw pointer, which sets the order in Bind and TearDown.
class EsModelEdit : public ::testing::Test {
protected:
  void SetUp() override {
    InstallKvExpertSystemUi();
    Frame = std::make_unique<TFr_kv_EsFsrModelEdit>();
    Frame->resize(900, 600);
  }
  void TearDown() override {
    // The frame goes first: it may still be bound to Calc, and the other order would leave it with
    // a pointer to a released calculation.
    Frame.reset();
    Calc.reset();
  }
  ProbeCalc* Bind(int code, bool unavailable, bool next, bool reportParam, const kvInt& mode) {
    // Detached before Calc.reset releases the previous calculation, because the table-driven tests
    // bind several in a row to the same frame.
    Frame->SetCalculation(nullptr);
    Calc.reset(new ProbeCalc(*FindEsKind(code)));
    Calc->Set(unavailable, next, reportParam, mode);
    Frame->SetCalculation(Calc.get());
    return Calc.get();
  }
  // Asks the tab bar, not the page widget: a page that is not the current one is hidden even when
  // its tab is offered.
  bool PageShown(QWidget* page) const { return Frame->Tabs->isTabVisible(Frame->Tabs->indexOf(page)); }

  std::unique_ptr<TFr_kv_EsFsrModelEdit> Frame;
  std::unique_ptr<ProbeCalc, ProbeFree> Calc;
};

TEST_F(EsModelEdit, ReadOnlyStatesShowTheirWarningsButtonsAndCaptions) {
  const QString notSaved = QStringLiteral("Данный файл не был корректно сохранён.");
  struct Case {
    const char* Name;
    int Code;
    // The first row sets both flags and expects the not-saved text, so being unavailable outranks
    // having questions left.
    bool Unavailable, Next;
    QString Warning;  // start of the warning; empty: none shown
    QString Start;
    bool Export;
    QString Export1, Export2;
  } cases[] = {
      {"held by an open transaction", kvEsFsrCode, true, true, notSaved, "Рассчитать", true,
       QStringLiteral("Экспорт в «Vizedav-ЭК» (декларация)"), QStringLiteral("Экспорт в «Vizedav-ЭК» (мероприятия)")},
      {"questions left", kvEsFsdCode, false, true, QStringLiteral("Ошибка! Имеются вопросы без ответов."), "Рассчитать",
       true, QStringLiteral("Экспорт в «Vizedav-ЭК» (требования)"), QStringLiteral("Экспорт в «Vizedav-ЭК» (мероприятия)")},
      {"all answered", kvEsFsapCode, false, false, QString(), "Рассчитать", true,
       QStringLiteral("Экспорт в «Vizedav-ЭК» (требования)"), QStringLiteral("Экспорт в «Vizedav-ЭК» (декларация)")},
      {"calculations kind", kvEsCalcCode, false, false, QString(), "Зафиксировать", false, QString(), QString()},
  };
  Frame->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bind(c.Code, c.Unavailable, c.Next, false, kvInt());
    EXPECT_EQ(Frame->WarningPanel->isVisibleTo(Frame.get()), !c.Warning.isEmpty());
    // The text is compared only when a warning is expected, since every string starts with an
    // empty one and the check would prove nothing.
    if (!c.Warning.isEmpty()) {
      EXPECT_TRUE(Frame->WarningText->text().startsWith(c.Warning)) << Frame->WarningText->text().toStdString();
      EXPECT_TRUE(Frame->WarningImage->isVisibleTo(Frame.get()));
    }
    EXPECT_TRUE(Frame->TopPanel->isVisibleTo(Frame.get()));
    EXPECT_EQ(Frame->BtnStartCalculation->text(), c.Start);
    EXPECT_TRUE(Frame->BtnStartCalculation->isVisibleTo(Frame.get()));
    EXPECT_FALSE(Frame->CalcStatusPanel->isVisibleTo(Frame.get()));
    EXPECT_EQ(Frame->BtnExport->isVisibleTo(Frame.get()), c.Export);
    // Each exporting kind offers the two targets other than itself: the kvEsFsdCode row, for one,
    // lists requirements and measures but no declaration. For the calculations kind CanExport is
    // false, the button is hidden and the captions are not compared.
    if (c.Export) {
      EXPECT_EQ(Frame->MenuExportIntoSystem1->text(), c.Export1);
      EXPECT_EQ(Frame->MenuExportIntoSystem2->text(), c.Export2);
    }
    EXPECT_TRUE(PageShown(Frame->TabQuestions));
    EXPECT_TRUE(PageShown(Frame->TabShared));
    EXPECT_FALSE(PageShown(Frame->TabQuestionEdit));
    EXPECT_FALSE(PageShown(Frame->TabResults));
    // Hidden because every row binds with reportParam false; the report-mode test below binds with
    // true and finds the same page shown.
    EXPECT_FALSE(PageShown(Frame->TabReports));
  }
}

TEST_F(EsModelEdit, UnknownSystemIsRefusedWhenBound) {
  // The code is a known one and only the last field is foreign, so the refusal, which quotes
  // es_xyz, goes by that name and not by the code. Bind cannot be used here, as it takes its kind
  // from FindEsKind.
  const TkvEsKindInfo kind{kvEsFsrCode, "TF_CALC_ES_FSR", "x", "sh_computing_es_fsr", "es_xyz"};
  std::unique_ptr<ProbeCalc, ProbeFree> calc(new ProbeCalc(kind));
  EXPECT_EQ(kvtest::ErrorOf([&] { Frame->SetCalculation(calc.get()); }),
            QStringLiteral("Неизвестный тип  экспертной системы es_xyz"));
  // calc is a local and is released when the test body ends, while the frame lives on until
  // TearDown, so the frame must let go of it here.
  Frame->SetCalculation(nullptr);
  QString t1, t2;
  EXPECT_EQ(kvtest::ErrorOf([&] { TFr_kv_EsFsrModelEdit::ExportTargets(QString(), t1, t2); }),
            QStringLiteral("Неизвестный тип  экспертной системы "));
}

TEST_F(EsModelEdit, ReportModeChoosesTheOrderEditorThatOpens) {
  struct Case {
    const char* Name;
    bool Param;
    kvInt Mode;
    // Whether the extended editor is expected: modes 1 and 2 open it, while mode 3 and a null mode
    // open the other one.
    bool Extended;
  } cases[] = {
      {"mode 1", true, kvInt(1), true},
      {"mode 2", true, kvInt(2), true},
      {"mode 3", true, kvInt(3), false},
      {"mode null", true, kvInt(), false},
  };
  Frame->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bind(kvEsFsrCode, false, false, c.Param, c.Mode);
    EXPECT_TRUE(PageShown(Frame->TabReports));
    TkvEsReport report;
    report.NameObject = QStringLiteral("Склад №1");
    report.SectionNumber = QStringLiteral("6");
    report.MethodicSection = true;
    bool extended = false;
    QString objectName;
    // EditItemDialog blocks in its modal loop, so the look at the dialog is queued beforehand and
    // runs inside that loop. It must also close the dialog, or the call below would not return.
    // The locals captured by reference outlive it for the same reason.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_TRUE(dialog);
      auto* editor = dialog->findChild<TFr_kv_EsReportItemEdit*>();
      // The two order editors are told apart by whether the dialog contains this frame; without it
      // the object name stays empty and is not compared.
      extended = editor != nullptr;
      if (editor) objectName = editor->ObjectName->GetText();
      dialog->close();
    });
    bool post = false;
    int result = 0;
    Frame->Reports->EditItemDialog(&report, true, post, result);
    EXPECT_EQ(extended, c.Extended);
    if (c.Extended) {
      EXPECT_EQ(objectName, QStringLiteral("Склад №1"));
    }
  }
}

// Uses the order editor alone, without a dialog or calculation: SetObject names the report,
// LoadFromItem fills the fields from it, and the report is checked for the new values after
// SaveToItem.
TEST_F(EsModelEdit, ExtendedOrderEditorWritesItsThreeFields) {
  TkvEsReport report;
  report.FileName = QStringLiteral("отчёт");
  report.NameObject = QStringLiteral("Склад");
  report.SectionNumber = QStringLiteral("6");
  report.MethodicSection = false;
  TFr_kv_EsReportItemEdit editor;
  editor.SetObject(&report);
  editor.LoadFromItem();
  EXPECT_EQ(editor.SectionNumber->GetText(), QStringLiteral("6"));
  EXPECT_FALSE(editor.MethodicSection->GetChecked());
  editor.ObjectName->SetText(QStringLiteral("Цех"));
  editor.SectionNumber->SetText(QStringLiteral("7"));
  editor.MethodicSection->SetChecked(true);
  ASSERT_TRUE(editor.SaveToItem());
  EXPECT_EQ(report.NameObject, QStringLiteral("Цех"));
  EXPECT_EQ(report.SectionNumber, QStringLiteral("7"));
  EXPECT_TRUE(report.MethodicSection.Value());
}

}  // namespace esmodeledit_test
