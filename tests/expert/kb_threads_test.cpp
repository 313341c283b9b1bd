// Rows and tables made on a worker (a calculation's load, the workspace's loader) are
// handed to the main thread, which uses and frees them: they must belong to it, or its
// queued calls never run and the worker's thread data outlives the worker.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

#include "core/kv_mainthread.h"
#include "expert/kv_esresults.h"
#include "expert/kv_kbdocuments.h"
#include "expert/kv_kbitems.h"
#include "expert/kv_kbtestruns.h"
#include "expert/kv_knowledgebase.h"

namespace kb_threads_test {

struct TWorkerMade {
  std::unique_ptr<TEsResult> Result;
  std::unique_ptr<T_kv_FSRStructure> Document;
  std::unique_ptr<T_kv_TestExpert> Run;
  std::unique_ptr<T_kv_Variable> Variable;
  T_kv_TestExpertTable* KbTable = nullptr;
};

// Every object a worker made, with what it is, for the failure message.
std::vector<std::pair<const char*, QObject*>> ObjectsOf(const TWorkerMade& made) {
  return {{"result's parts", made.Result->Parts()},
          {"result's children", made.Result->Children()},
          {"result's requirement parts", made.Result->RequirementParts()},
          {"document's parts", made.Document->Parts()},
          {"run's results", made.Run->Results()},
          {"run's function results", made.Run->FunctionResults()},
          {"run's values", made.Run->Values()},
          {"run question's labels", made.Run->CurrentQuestion()->Labels()},
          {"variable's labels", made.Variable->Labels()},
          {"knowledge base's test runs", made.KbTable}};
}

TEST(KbThreads, ObjectsMadeOnAWorkerBelongToTheMainThreadAndRunItsQueuedCalls) {
  FreeKnowledgeBase();
  TWorkerMade made;
  std::thread worker([&] {
    made.Result = std::make_unique<TEsResult>();
    made.Result->Children();
    made.Result->RequirementParts();
    made.Document = std::make_unique<T_kv_FSRStructure>(nullptr);
    made.Run = std::make_unique<T_kv_TestExpert>(nullptr);
    made.Variable = std::make_unique<T_kv_Variable>(nullptr);
    // the knowledge base and its table made first here
    made.KbTable = KnowledgeBase()->TestExperts();
  });
  JoinServing(worker);

  QThread* mainThread = QCoreApplication::instance()->thread();
  int queuedRan = 0;
  const auto objects = ObjectsOf(made);
  for (const auto& [what, object] : objects) {
    ASSERT_NE(object, nullptr) << what;
    EXPECT_EQ(object->thread(), mainThread) << what;
    QMetaObject::invokeMethod(object, [&queuedRan] { ++queuedRan; }, Qt::QueuedConnection);
  }
  EXPECT_EQ(made.KbTable->parent(), KnowledgeBase());
  EXPECT_EQ(KnowledgeBase()->thread(), mainThread);
  QCoreApplication::processEvents();
  EXPECT_EQ(queuedRan, static_cast<int>(objects.size()));
  FreeKnowledgeBase();
}

}  // namespace kb_threads_test
