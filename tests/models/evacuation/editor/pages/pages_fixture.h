#pragma once
// The plots and scheme pages of the individual-flow editor over a small calculation:
// plots 1 → 2 → 3 on one floor (two persons on 1, three on 2), groups M1..M4, both pages
// shown in one window as the editor places them in its tabs.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "models/common/paint/kv_schemefont.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "models/evacuation/editor/kv_fr_eteitschemepage.h"
#include "models/evacuation/eteit/gui/kv_gl_eteitscheme.h"
#include "models/evacuation/eteit/kv_eteit_chain.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "support/kv_test_messages.h"
#include "ui/kv_msgbox.h"

namespace eteitpages_test {

// Runs step while a timer hands each modal window that opens to `onModal` (once per window);
// returns how many were seen. A window onModal leaves open is closed.
inline int WithModals(const std::function<void()>& step, const std::function<void(QWidget*)>& onModal) {
  int seen = 0;
  QPointer<QWidget> last;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == last) return;
    last = modal;
    ++seen;
    QPointer<QWidget> guard(modal);
    onModal(modal);
    if (guard && guard->isVisible()) guard->close();
  });
  timer.start();
  step();
  timer.stop();
  return seen;
}

class EteItPages : public eteit_testgroups::WithGroups {
protected:
  void SetUp() override {
    WithGroups::SetUp();
    TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
    RegisterEteItSchemeView();
    InstallKvUiQuestions();
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    eteit_chain::FillChain(Model.get(), QStringLiteral("Страницы"));
    for (int i = 0; i < 3; ++i) P[i] = Model->Plots->GetEteItPlot(i);
    P[1]->ResetPeople();
  }
  void TearDown() override {
    Top.reset();
    Model.reset();
    SetKvMessageAnswerer(FOldAnswerer);
    TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma"));
    WithGroups::TearDown();
  }

  // Both pages in tabs, bound, in the edit state asked for; the scheme tab current when asked.
  void Show(bool readOnly, bool scheme, QSize size = QSize(1000, 600)) {
    Top = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(Top.get());
    layout->setContentsMargins(0, 0, 0, 0);
    Tabs = new QTabWidget(Top.get());
    layout->addWidget(Tabs);
    auto* tabPlots = new QWidget(Tabs);
    auto* tabScheme = new QWidget(Tabs);
    Tabs->addTab(tabPlots, QStringLiteral("Участки"));
    Tabs->addTab(tabScheme, QStringLiteral("Схема"));
    Plots = new TFr_kv_EteIt_PlotsPage(tabPlots);
    (new QVBoxLayout(tabPlots))->addWidget(Plots);
    Scheme = new TFr_kv_EteIt_SchemePage(Plots, tabScheme);
    (new QVBoxLayout(tabScheme))->addWidget(Scheme);
    Plots->SetCalculation(Model.get());
    Scheme->SetCalculation(Model.get());
    Plots->SetReadOnly(readOnly);
    Scheme->SetReadOnly(readOnly);
    Plots->UpdateControls();
    Scheme->UpdateControls();
    QObject::connect(Tabs, &QTabWidget::currentChanged, Top.get(), [this, tabScheme](int) {
      Scheme->SetActive(Tabs->currentWidget() == tabScheme);
      if (Tabs->currentWidget() == tabScheme) Scheme->RefreshScheme();
    });
    Scheme->SetActive(false);
    Top->resize(size);
    Top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Top.get()));
    if (scheme) Tabs->setCurrentIndex(1);
    QApplication::processEvents();
  }
  void Select(T_kv_EteItPlot* plot) { Model->Plots->SetSelectedPlot(plot); }

  eteit_chain::TModelPtr Model{new TkvEteItModel()};
  T_kv_EteItPlot* P[3] = {};
  std::unique_ptr<QWidget> Top;
  QTabWidget* Tabs = nullptr;
  TFr_kv_EteIt_PlotsPage* Plots = nullptr;
  TFr_kv_EteIt_SchemePage* Scheme = nullptr;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace eteitpages_test
