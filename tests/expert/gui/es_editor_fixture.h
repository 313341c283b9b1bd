#pragma once
// The expert-system editor frame on the stand-in: the expert system's views installed,
// message boxes answered and recorded, and the frame bound to a calculation and shown.

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

#include "calc/gui/kv_fr_esquestionview.h"
#include "expert/es_fixture.h"
#include "expert/gui/kv_answerviews.h"
#include "expert/gui/kv_expertgui.h"
#include "expert/gui/kv_fr_esfsrmodeledit.h"
#include "support/kv_test_messages.h"

namespace estest {

class EditorTest : public EsTest {
protected:
  // What the message boxes' questions are answered.
  explicit EditorTest(bool yes) : Yes(yes) {}

  void SetUp() override {
    EsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallKvExpertSystemUi();
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(BoxErrors, BoxInfos, BoxQuestions, Yes));
  }
  void TearDown() override {
    Frame.reset();
    SetKvMessageAnswerer(FOldAnswerer);
    EsTest::TearDown();
  }
  void Bind(T_kv_ExpertSystem* calc, const QSize& size) {
    Frame = std::make_unique<TFr_kv_EsFsrModelEdit>();
    Frame->resize(size);
    Frame->SetCalculation(calc);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
  }

  std::unique_ptr<TFr_kv_EsFsrModelEdit> Frame;
  QStringList BoxErrors, BoxInfos, BoxQuestions;
  bool Yes;

private:
  TkvMessageAnswerer FOldAnswerer;
};

}  // namespace estest
