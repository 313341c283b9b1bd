/*
 * Lays out the knowledge-base workspace and ties its parts together: a label tree decides which
 * entries the four lists show, and each list's current entry decides which labels appear beside
 * it. Choosing a label gives all four lists their tables but opens only the one on the visible
 * tab; the others are opened when their tab is shown. An entry's labels are shown at once if
 * loaded, otherwise they are queued on FLoader. The test page stands outside the label choice and
 * loads through its own Activate. On destruction the callbacks are removed first and the loader
 * goes last.
 */
#include "expert/gui/kv_fr_kbview.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTabWidget>

#include "core/kv_application.h"
#include "expert/gui/kv_fr_kbfunctionedit.h"
#include "expert/gui/kv_fr_kblabels.h"
#include "expert/gui/kv_fr_kblistsupport.h"
#include "expert/gui/kv_fr_kbquestionedit.h"
#include "expert/gui/kv_fr_kbsolutionedit.h"
#include "expert/gui/kv_fr_kbtestexperts.h"
#include "expert/gui/kv_fr_kbvariableedit.h"
#include "expert/kv_downloadtablesthread.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kblabels.h"
#include "expert/kv_knowledgebase.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_kbview_impl {

template <class View>
View* MakeView(const char* name) {
  // Created without a parent; the splitter it is added to takes ownership.
  auto* view = new View();
  view->setObjectName(QString::fromLatin1(name));
  return view;
}

// A list on the left, the labels of its current entry on the right.
template <class List>
List* MakeListPage(QWidget* page, const char* listName, const char* labelsName,
                   TFr_kv_KnowledgeBaseOwnerLabelsTableView*& labels) {
  // Both lists come from one call: the main list is returned and the label list is stored through
  // the reference parameter, so the caller's field is set as well.
  auto* list = MakeView<List>(listName);
  labels = MakeView<TFr_kv_KnowledgeBaseOwnerLabelsTableView>(labelsName);
  labels->setMinimumWidth(KvScaled(120, labels));
  // The splitter's name is built from the page's, so the page has to be named before:
  // "TabVariables" gives "TabVariablesSplitter".
  QSplitter* splitter = kblist::FillWithSplitter(page, page->objectName() + QStringLiteral("Splitter"));
  splitter->addWidget(list);
  splitter->addWidget(labels);
  // Extra width goes to the list, while the labels keep theirs when the window grows.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setSizes({KvScaled(600, page), KvScaled(266, page)});
  return list;
}

}  // namespace kv_fr_kbview_impl

using namespace kv_fr_kbview_impl;

TFr_kv_KnowledgeBaseView::TFr_kv_KnowledgeBaseView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("KnowledgeBaseView"));
  Splitter = kblist::FillWithSplitter(this, QStringLiteral("Splitter"));

  Labels = MakeView<TFr_kv_KnowledgeBaseLabelsTreeView>("Labels");
  Labels->setMinimumWidth(KvScaled(120, this));
  Splitter->addWidget(Labels);
  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  Splitter->addWidget(Tabs);
  // The label tree keeps its width on resizing and the tabs take the rest.
  Splitter->setStretchFactor(0, 0);
  Splitter->setStretchFactor(1, 1);
  Splitter->setSizes({KvScaled(225, this), KvScaled(900, this)});

  const auto addPage = [this](const char* name, const QString& caption) {
    auto* page = new QWidget(Tabs);
    page->setObjectName(QString::fromLatin1(name));
    Tabs->addTab(page, caption);
    return page;
  };
  TabVariables = addPage("TabVariables", QStringLiteral("Переменные"));
  TabExpertSolutions = addPage("TabExpertSolutions", QStringLiteral("Экспертные решения"));
  TabQuestion = addPage("TabQuestion", QStringLiteral("Вопросы"));
  TabFunctions = addPage("TabFunctions", QStringLiteral("Функции"));
  TabTest = addPage("TabTest", QStringLiteral("Тестирование"));

  Variables = MakeListPage<TFr_kv_KnowledgeBaseVariableTableView>(TabVariables, "Variables", "VariableLabels",
                                                                  VariableLabels);
  ExpertSolutions = MakeListPage<TFr_kv_KnowledgeBaseExpertSolutionTableView>(
      TabExpertSolutions, "ExpertSolutions", "ExpertSolutionLabels", ExpertSolutionLabels);
  Questions = MakeListPage<TFr_kv_KnowledgeBaseQuestionTableView>(TabQuestion, "Questions", "QuestionLabels",
                                                                  QuestionLabels);
  Functions = MakeListPage<TFr_kv_KnowledgeBaseFunctionTableView>(TabFunctions, "Functions", "FunctionLabels",
                                                                  FunctionLabels);
  auto* testLayout = new QHBoxLayout(TabTest);
  testLayout->setContentsMargins(0, 0, 0, 0);
  TestExperts = new TFr_kv_KnowledgeBaseTestExperts(TabTest);
  TestExperts->setObjectName(QStringLiteral("TestExperts"));
  testLayout->addWidget(TestExperts);

  T_kv_TreeViewDataLink* labelLink = Labels->GetDataLink();
  // The capture copies the present handler before the assignment replaces it, so the tree's own
  // handling still runs, and runs first. Errors raised while the lists are switched are shown
  // there instead of escaping into the event handling.
  labelLink->OnCurrentChanged = [this, base = labelLink->OnCurrentChanged](TkvDataLink* sender) {
    if (base) base(sender);
    RunShowingErrors([this] { LabelChanged(); });
  };
  FollowCurrent(Variables, &TFr_kv_KnowledgeBaseView::VariableChanged);
  FollowCurrent(Functions, &TFr_kv_KnowledgeBaseView::FunctionChanged);
  FollowCurrent(Questions, &TFr_kv_KnowledgeBaseView::QuestionChanged);
  FollowCurrent(ExpertSolutions, &TFr_kv_KnowledgeBaseView::ExpertSolutionChanged);
  // Chosen before currentChanged is connected, so that building the view does not already open a
  // table.
  Tabs->setCurrentWidget(TabVariables);
  connect(Tabs, &QTabWidget::currentChanged, this, [this] { RunShowingErrors([this] { TabsChange(); }); });

  // EntryChanged uses the loader without a null check. Creating it last is early enough, because
  // the lists get their tables only from LabelChanged, after construction.
  FLoader = std::make_unique<TDownloadTablesThread>(KvApplication()->Connection());
}

TFr_kv_KnowledgeBaseView::~TFr_kv_KnowledgeBaseView() {
  // TabsChange, LabelChanged and EntryChanged return at once when this is set, so a change
  // reported during the teardown does no work on half-released parts.
  FDestroying = true;
  Labels->GetDataLink()->OnCurrentChanged = nullptr;
  for (TFr_kv_DataBaseTableView* list : {static_cast<TFr_kv_DataBaseTableView*>(Variables),
                                         static_cast<TFr_kv_DataBaseTableView*>(Functions),
                                         static_cast<TFr_kv_DataBaseTableView*>(Questions),
                                         static_cast<TFr_kv_DataBaseTableView*>(ExpertSolutions)}) {
    // The handler goes before the table: SetTable(nullptr) can change the current row, which would
    // otherwise lead back into EntryChanged.
    list->GetDataLink()->OnCurrentChanged = nullptr;
    list->SetTable(nullptr);
  }
  // This view put no handlers on the label lists, so releasing their tables is enough.
  for (TFr_kv_DataBaseTableView* labels : {VariableLabels, FunctionLabels, QuestionLabels, ExpertSolutionLabels})
    labels->SetTable(nullptr);
  // waits for a label list loading now: no table is touched by the loader afterwards
  FLoader.reset();
}

// Call it once per list: each call wraps the handler found there, so a second call would run the
// changed method twice for one move.
void TFr_kv_KnowledgeBaseView::FollowCurrent(TFr_kv_DataBaseTableView* list,
                                             void (TFr_kv_KnowledgeBaseView::*changed)()) {
  TkvGridViewDataLink* link = list->GetDataLink();
  // the list's own handler keeps its buttons current
  link->OnCurrentChanged = [this, changed, base = link->OnCurrentChanged](TkvDataLink* sender) {
    if (base) base(sender);
    (this->*changed)();
  };
}

void TFr_kv_KnowledgeBaseView::OpenLabels() {
  TkvTable* links = KnowledgeBase()->LabelLinks();
  // An active table means the labels are already loaded, so a repeated call changes nothing, not
  // even the chosen node.
  if (links->GetActive()) return;
  if (Labels->GetTable() != links) Labels->SetTable(links);
  // The cursor change lasts until the function is left, also when Open throws.
  TkvCursorScope cursor;
  links->Open(false);
  // "Показать всё" is chosen at once: a tree with no chosen node left every list empty
  // until the user thought of clicking it
  if (Labels->GetDataLink()->GetCurrent()) return;
  for (int i = 0; i < links->GetCount(); ++i)
    if (auto* link = dynamic_cast<T_kv_LabelLink*>(links->GetItem(i)); link && link->ShowAll) {
      // Making the node current runs LabelChanged through the tree's link, and that is what gives
      // the lists their first tables.
      Labels->GetDataLink()->SetCurrent(link);
      return;
    }
}

// Only the visible list is loaded, which spares the loading of three tables the user may not look
// at. The test page matches no branch, so a label chosen while it is shown opens nothing until
// another tab is selected.
void TFr_kv_KnowledgeBaseView::OpenActiveTab() {
  QWidget* page = Tabs->currentWidget();
  if (page == TabVariables)
    Variables->OpenTable();
  else if (page == TabQuestion)
    Questions->OpenTable();
  else if (page == TabExpertSolutions)
    ExpertSolutions->OpenTable();
  else if (page == TabFunctions)
    Functions->OpenTable();
}

void TFr_kv_KnowledgeBaseView::TabsChange() {
  if (FDestroying) return;
  if (Tabs->currentWidget() == TabTest)
    TestExperts->Activate();
  else
    OpenActiveTab();
}

// All four lists are switched whichever tab is visible, so a later tab change only has to open a
// table. With the functions tab in front and label "X" chosen, each list gets its table for "X"
// and only the functions are opened now.
void TFr_kv_KnowledgeBaseView::LabelChanged() {
  if (FDestroying) return;
  auto* link = dynamic_cast<T_kv_LabelLink*>(Labels->GetDataLink()->GetCurrent());
  if (!link) {
    if (TkvTable* shown = Variables->GetTable()) shown->Close();
    return;
  }
  TKnowledgeBase* kb = KnowledgeBase();
  if (link->ShowAll) {
    Variables->SetTable(kb->Variables());
    Functions->SetTable(kb->Functions());
    Questions->SetTable(kb->Questions());
    ExpertSolutions->SetTable(kb->ExpertSolutions());
  } else {
    // the "Без метки" node has no label: it lists the entries without one
    const QString label = link->Pseudo ? QString() : link->LabelTo();
    // One table per kind serves every label, so the label has to be set before OpenActiveTab loads
    // the entries.
    kb->LabelVariables()->SetLabel(label);
    kb->LabelFunctions()->SetLabel(label);
    kb->LabelQuestions()->SetLabel(label);
    kb->LabelExpertSolutions()->SetLabel(label);
    Variables->SetTable(kb->LabelVariables());
    Functions->SetTable(kb->LabelFunctions());
    Questions->SetTable(kb->LabelQuestions());
    ExpertSolutions->SetTable(kb->LabelExpertSolutions());
  }
  OpenActiveTab();
}

void TFr_kv_KnowledgeBaseView::EntryChanged(TFr_kv_DataBaseTableView* list,
                                            TFr_kv_KnowledgeBaseOwnerLabelsTableView* labels, const QString& group) {
  if (FDestroying) return;
  // Drops label loads still waiting for the entry left behind. Moving quickly from A to B to C
  // queues A, replaces it with B and then with C, so loads for skipped rows do not pile up. Each
  // list has its own group and leaves the others' requests alone.
  FLoader->RemoveGroup(group);
  auto* entry = dynamic_cast<T_kv_LabelOwnedItem*>(list->GetDataLink()->GetCurrent());
  // Reached when the list has no current row, for example after its table was closed; the old
  // entry's labels must not stay on show.
  if (!entry) {
    labels->SetTable(nullptr);
    return;
  }
  T_kv_OwnerLabelTable* owned = entry->Labels();
  // Attached even while it is not loaded, so the list already belongs to the new entry when the
  // loader fills the table. A table that is active is not queued again.
  labels->SetTable(owned);
  if (!owned->GetActive()) FLoader->Enqueue(owned, false, group);
}

// These wrappers take no arguments so that FollowCurrent can accept them all through one
// member-pointer type; each ties a list to its label list and loader group.
void TFr_kv_KnowledgeBaseView::VariableChanged() { EntryChanged(Variables, VariableLabels, VariableGroup); }
void TFr_kv_KnowledgeBaseView::FunctionChanged() { EntryChanged(Functions, FunctionLabels, FunctionGroup); }
void TFr_kv_KnowledgeBaseView::QuestionChanged() { EntryChanged(Questions, QuestionLabels, QuestionGroup); }
void TFr_kv_KnowledgeBaseView::ExpertSolutionChanged() {
  EntryChanged(ExpertSolutions, ExpertSolutionLabels, SolutionGroup);
}

QWidget* MakeKnowledgeBasePage(QWidget* tab) {
  // The constructor loads nothing; the first load happens here, once the view is placed in its
  // tab.
  auto* page = KvPlaceFrame(tab, new TFr_kv_KnowledgeBaseView(tab));
  // the workspace stays in its tab when the tree cannot be loaded: the error is shown
  RunShowingErrors([page] { page->OpenLabels(); });
  return page;
}
