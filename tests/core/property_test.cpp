// The property base: who hears what and when, in which order, and that listeners
// leaving at awkward moments (inside a notification, inside the property's
// destruction) neither crash nor get called after they left.

#include "core/kv_property.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace property_test {

// Writes every call into a shared log as "<name>:<what>".
class LogListener : public IkvPropNotify {
public:
  LogListener(QString name, QStringList* log) : FName(std::move(name)), FLog(log) {}

  void BindProperty(TkvProperty* property) override {
    FLog->append(FName + QStringLiteral(":bind") + (property->IsUpdating() ? QStringLiteral("(updating)") : QString()));
    if (OnBind) OnBind(property);
  }
  void UnbindProperty(TkvProperty* property) override {
    FLog->append(FName + QStringLiteral(":unbind"));
    if (OnUnbind) OnUnbind(property);
  }
  void PropertyNotify(TkvProperty* property, int kind) override {
    FLog->append(FName + QStringLiteral(":notify") + QString::number(kind));
    if (OnNotify) OnNotify(property, kind);
  }

  std::function<void(TkvProperty*)> OnBind;
  std::function<void(TkvProperty*)> OnUnbind;
  std::function<void(TkvProperty*, int)> OnNotify;

private:
  QString FName;
  QStringList* FLog;
};

// Logs its hooks into the same log as "prop:<what>".
class LogProperty : public TkvProperty {
public:
  explicit LogProperty(QStringList* log) : FLog(log) {}
  ~LogProperty() override { FLog->append(QStringLiteral("prop:destroyed")); }

protected:
  void ListenerAdded(IkvPropNotify*) override { FLog->append(QStringLiteral("prop:added")); }
  void ListenerRemoved(IkvPropNotify*) override { FLog->append(QStringLiteral("prop:removed")); }
  void NotifyOwner(int kind) override { FLog->append(QStringLiteral("prop:owner") + QString::number(kind)); }
  void Updated() override { FLog->append(QStringLiteral("prop:updated")); }

private:
  QStringList* FLog;
};

class PropertyBase : public ::testing::Test {
protected:
  QStringList FLog;
  // listeners outlive the property, which unbinds them when it goes
  LogListener FA{QStringLiteral("a"), &FLog};
  LogListener FB{QStringLiteral("b"), &FLog};
  LogListener FC{QStringLiteral("c"), &FLog};
  LogProperty FProp{&FLog};
};

TEST_F(PropertyBase, AddBindsOnceInsideTheUpdateBracketAndRemoveUnbinds) {
  FProp.AddListener(nullptr);
  FProp.AddListener(&FA);
  FProp.AddListener(&FA);  // already there: no second bind
  EXPECT_EQ(FLog, QStringList({"a:bind(updating)", "prop:added", "prop:updated", "prop:updated"}));
  EXPECT_EQ(FProp.ListenerCount(), 1);
  EXPECT_FALSE(FProp.IsUpdating());

  FLog.clear();
  FProp.RemoveListener(&FB);  // not registered
  FProp.RemoveListener(nullptr);
  FProp.RemoveListener(&FA);
  FProp.RemoveListener(&FA);
  EXPECT_EQ(FLog, QStringList({"prop:removed", "a:unbind"}));
  EXPECT_EQ(FProp.ListenerCount(), 0);
  EXPECT_EQ(FProp.Listener(0), nullptr);
}

TEST_F(PropertyBase, NotifyTellsTheOwnerFirstThenListenersInRegistrationOrder) {
  FProp.AddListener(&FB);
  FProp.AddListener(&FA);
  FProp.AddListener(&FC);
  FLog.clear();
  FProp.Notify(6);
  FProp.Changed();
  EXPECT_EQ(FLog, QStringList({"prop:owner6", "b:notify6", "a:notify6", "c:notify6", "prop:owner4", "b:notify4",
                               "a:notify4", "c:notify4"}));
}

// A listener that removes another (or itself) during a round: the removed one is not
// called any more; one added during the round hears from the next round on.
TEST_F(PropertyBase, ListenersChangingDuringANotificationRound) {
  FProp.AddListener(&FA);
  FProp.AddListener(&FB);
  FProp.AddListener(&FC);
  FA.OnNotify = [this](TkvProperty* p, int) {
    p->RemoveListener(&FA);
    p->RemoveListener(&FB);
  };
  LogListener late(QStringLiteral("late"), &FLog);
  FC.OnNotify = [&late](TkvProperty* p, int) { p->AddListener(&late); };
  FLog.clear();
  FProp.Notify(3);
  EXPECT_EQ(FLog, QStringList({"prop:owner3", "a:notify3", "prop:removed", "a:unbind", "prop:removed", "b:unbind",
                               "c:notify3", "late:bind(updating)", "prop:added", "prop:updated"}));
  FC.OnNotify = nullptr;
  FLog.clear();
  FProp.Notify(5);
  EXPECT_EQ(FLog, QStringList({"prop:owner5", "c:notify5", "late:notify5"}));
  FProp.RemoveListener(&late);
}

// A listener that refuses the property during BindProperty leaves at once: it must not
// be counted as added.
TEST_F(PropertyBase, ListenerLeavingDuringItsBindIsNotReportedAsAdded) {
  FA.OnBind = [](TkvProperty* p) { p->RemoveListener(nullptr); };
  LogListener refusing(QStringLiteral("r"), &FLog);
  refusing.OnBind = [&refusing](TkvProperty* p) { p->RemoveListener(&refusing); };
  FProp.AddListener(&refusing);
  EXPECT_EQ(FLog, QStringList({"r:bind(updating)", "prop:removed", "r:unbind", "prop:updated"}));
  EXPECT_FALSE(FProp.HasListener(&refusing));
}

// Every listener hears the unbind; one asking to be removed meanwhile finds the list
// gone (no second unbind, no hook).
TEST(PropertyDestroy, UnbindsEveryListenerAndIgnoresRemovalsDuringIt) {
  QStringList log;
  LogListener a(QStringLiteral("a"), &log);
  LogListener b(QStringLiteral("b"), &log);
  auto prop = std::make_unique<LogProperty>(&log);
  prop->AddListener(&a);
  prop->AddListener(&b);
  TkvProperty* raw = prop.get();
  a.OnUnbind = [raw, &a](TkvProperty* p) {
    EXPECT_EQ(p, raw);
    EXPECT_EQ(p->ListenerCount(), 0);
    p->RemoveListener(&a);
  };
  log.clear();
  prop.reset();
  EXPECT_EQ(log, QStringList({"prop:destroyed", "a:unbind", "b:unbind"}));
}

TEST(PropertyDefaults, BaseAnswersAreNeutral) {
  TkvProperty prop;
  EXPECT_FALSE(prop.IsReadOnly());
  EXPECT_TRUE(prop.GetValueText().isEmpty());
  prop.SetValueText(QStringLiteral("x"));  // stores nothing, raises nothing
  QStringList list{QStringLiteral("kept")};
  int index = 7;
  prop.FillValueList(&list, index);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(list, QStringList{QStringLiteral("kept")});
  prop.SelectIndex(list, 0);
  EXPECT_TRUE(prop.GetValueText().isEmpty());
  // an unbalanced EndUpdate does not drive the bracket below zero
  prop.EndUpdate();
  prop.BeginUpdate();
  EXPECT_TRUE(prop.IsUpdating());
  prop.EndUpdate();
  EXPECT_FALSE(prop.IsUpdating());
}

}  // namespace property_test
