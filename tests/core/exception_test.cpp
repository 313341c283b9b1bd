/*
 * Exercises an exception that gathers the objects it passes on its way up. SetMessage pushes the
 * given object unless it is already on top, replaces the text and rebuilds the message: class
 * names, newest first, joined by arrows and followed by the text. Handlers that rethrow the same
 * exception thus build up a path to the place of failure. Copies share stack entries but keep
 * their own count of them.
 */
#include <gtest/gtest.h>

#include "core/kv_exception.h"

// Class names appear in messages, so these live at global scope with plain names.
struct ExcTestPump {
  // The virtual destructor makes the type polymorphic, so the real class can be found at run time
  // through a pointer to a base.
  virtual ~ExcTestPump() = default;
};
struct ExcTestValve {
  virtual ~ExcTestValve() = default;
};
struct ExcTestOther {
  virtual ~ExcTestOther() = default;
  int pad = 0;
};
// Second base sits at a non-zero offset, so its pointer differs from the object's.
struct ExcTestMixer : ExcTestOther, ExcTestValve {};

TEST(KvExceptionTest, MessageNamesClassesFromTopToBottom) {
  ExcTestPump pump;
  ExcTestValve valve;
  KvException e(QStringLiteral("Сбой"));
  EXPECT_EQ(e.Message(), QStringLiteral("Сбой"));
  EXPECT_EQ(e.StackCount(), 0);

  e.SetMessage(&pump, QStringLiteral("Сбой"));
  EXPECT_EQ(e.Message(), QStringLiteral("ExcTestPump: Сбой"));
  e.SetMessage(&valve, QStringLiteral("Сбой 2"));
  EXPECT_EQ(e.Message(), QStringLiteral("ExcTestValve->ExcTestPump: Сбой 2"));
  EXPECT_EQ(e.Text(), QStringLiteral("Сбой 2"));
  EXPECT_STREQ(e.what(), "ExcTestValve->ExcTestPump: Сбой 2");

  // Back to an object lower in the stack: it is pushed again.
  e.SetMessage(&pump, QStringLiteral("T"));
  EXPECT_EQ(e.Message(), QStringLiteral("ExcTestPump->ExcTestValve->ExcTestPump: T"));
  EXPECT_EQ(e.StackItem(0).Object, &pump);
  EXPECT_EQ(e.StackItem(0).ClassName, QStringLiteral("ExcTestPump"));
}

TEST(KvExceptionTest, SameObjectOnTopIsNotPushedAgain) {
  ExcTestMixer mixer;
  const ExcTestValve* asValve = &mixer;
  // Guards the premise of the test: if both addresses were equal, comparing them directly would do
  // and the later call through asValve would prove nothing.
  ASSERT_NE(static_cast<const void*>(asValve), static_cast<const void*>(&mixer));

  KvException e(QStringLiteral("T"));
  e.SetMessage(&mixer, QStringLiteral("T"));
  e.SetMessage(&mixer, QStringLiteral("T"));
  // The same object seen through another base is still the same object.
  e.SetMessage(asValve, QStringLiteral("T"));
  EXPECT_EQ(e.StackCount(), 1);
  // The name is that of the whole object, although the last call came through an ExcTestValve
  // pointer.
  EXPECT_EQ(e.Message(), QStringLiteral("ExcTestMixer: T"));
}

TEST(KvExceptionTest, NoObjectOnlyReplacesText) {
  ExcTestPump pump;
  KvException e(QStringLiteral("A"));
  e.SetMessage(nullptr, QStringLiteral("B"));
  EXPECT_EQ(e.Message(), QStringLiteral("B"));
  e.SetMessage(&pump, QStringLiteral("C"));
  // A null pointer with a class type must act like nullptr: the text becomes D and the pump pushed
  // earlier stays.
  e.SetMessage(static_cast<const ExcTestValve*>(nullptr), QStringLiteral("D"));
  EXPECT_EQ(e.StackCount(), 1);
  EXPECT_EQ(e.Message(), QStringLiteral("ExcTestPump: D"));
}

TEST(KvExceptionTest, CopiesShareStackButKeepTheirMessagesConsistent) {
  ExcTestPump pump;
  ExcTestValve valve;
  KvException original(QStringLiteral("T"));
  original.SetMessage(&pump, QStringLiteral("T"));

  KvException copy(original);
  EXPECT_EQ(copy.Message(), original.Message());
  EXPECT_EQ(&copy.StackItem(0), &original.StackItem(0));  // shared, not copied

  copy.SetMessage(&valve, QStringLiteral("T"));
  EXPECT_EQ(copy.Message(), QStringLiteral("ExcTestValve->ExcTestPump: T"));
  // The original's stack still matches its message.
  EXPECT_EQ(original.StackCount(), 1);
  EXPECT_EQ(original.Message(), QStringLiteral("ExcTestPump: T"));
  // Pushing onto the copy must not lengthen the original's stack, so index 1 is out of range here.
  EXPECT_THROW(original.StackItem(1), KvExceptionInvalidIndex);
}

TEST(KvExceptionTest, RethrownExceptionCollectsChain) {
  ExcTestPump pump;
  ExcTestValve valve;
  try {
    try {
      try {
        throw KvException(QStringLiteral("Нет связи"));
      } catch (KvException& e) {
        e.SetMessage(&pump, e.Text());
        // A bare throw passes on the same object, and catching by reference means the entry just
        // pushed goes with it.
        throw;
      }
    } catch (KvException& e) {
      // Passes Text and not Message, which already holds the class names; with Message the result
      // would read "ExcTestValve->ExcTestPump: ExcTestPump: Нет связи".
      e.SetMessage(&valve, e.Text());
      throw;
    }
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("ExcTestValve->ExcTestPump: Нет связи"));
  }
}

TEST(KvExceptionTest, InvalidIndexMessageAndHierarchy) {
  const KvExceptionInvalidIndex e(5);
  EXPECT_EQ(e.Message(), QStringLiteral("Индекс 5 выходит за пределы границ"));
  EXPECT_EQ(KvExceptionInvalidIndex(-1).Message(), QStringLiteral("Индекс -1 выходит за пределы границ"));
  // An index error can be caught as either base, so a handler for KvException sees it too.
  EXPECT_THROW(throw KvExceptionInvalidIndex(1), KvException);
  EXPECT_THROW(throw KvExceptionInvalidIndex(1), Exception);
}
