/*
 * Exercises a factory that finds a class pointer by name or integer key and can build objects from
 * it, and two helpers that create a component from its meta-object and verify an object's class.
 * Each factory test fills a factory of its own and reads it back by position as well as by name or
 * key, so the order of registration matters: Item(0) is the entry made first. Refusals are
 * compared with the whole message text that ErrorOf hands back, so rewording a message breaks
 * these tests.
 */
#include "core/kv_classfactory.h"

#include "core/kv_component.h"
#include "core/kv_datavalidator.h"

#include <QTimer>

#include <gtest/gtest.h>

#include "support/kv_test_errors.h"

#include <functional>
#include <memory>

namespace kv_classfactory_test {

using kvtest::ErrorOf;

// The checks further down accept a validator where a component is expected, but not the other way
// round.
const QMetaObject* const kComponent = &T_kv_Component::staticMetaObject;
const QMetaObject* const kValidator = &T_kv_DataValidator::staticMetaObject;

TEST(KvClassFactory, RegisterByNameIsCaseSensitiveAndReplaces) {
  T_kv_ClassFactory factory(nullptr);
  factory.RegisterClass(kComponent, QStringLiteral("Frame"));
  factory.RegisterClass(kValidator, QStringLiteral("Frame"));
  // Differs from "Frame" only in case, so it gets its own entry, while the call before it replaced
  // the pointer of the existing one. With the null class ignored, four calls leave two entries.
  factory.RegisterClass(kComponent, QStringLiteral("FRAME"));
  factory.RegisterClass(nullptr, QStringLiteral("Other"));
  ASSERT_EQ(factory.Count(), 2);
  EXPECT_EQ(factory.FindByName(QStringLiteral("Frame")), kValidator);
  EXPECT_EQ(factory.FindByName(QStringLiteral("FRAME")), kComponent);
  EXPECT_EQ(factory.FindByName(QStringLiteral("frame")), nullptr);
  // An entry registered by name alone carries the key -1.
  EXPECT_EQ(factory.Item(0)->Key(), -1);
  EXPECT_EQ(factory.Find(QStringLiteral("FRAME"), 0), factory.Item(1));
}

TEST(KvClassFactory, RegisterByKey) {
  T_kv_ClassFactory factory(nullptr);
  int marker = 0;
  factory.RegisterKey(&marker, 7);  // any pointer may be registered
  factory.RegisterKey(kComponent, 3);
  // Takes key 7 over from &marker: the entry keeps index 0 and only its pointer changes.
  factory.RegisterKey(kValidator, 7);
  factory.RegisterKey(nullptr, 9);
  ASSERT_EQ(factory.Count(), 2);
  EXPECT_EQ(factory.FindByKey(7), kValidator);
  EXPECT_EQ(factory.FindByKey(3), kComponent);
  EXPECT_EQ(factory.FindByKey(9), nullptr);
  EXPECT_TRUE(factory.Item(0)->Name().isEmpty());
  // Entry 0 has an empty name too, so the empty name must not count as a match; key 3 decides and
  // leads to index 1.
  EXPECT_EQ(factory.Find(QString(), 3), factory.Item(1));
}

TEST(KvClassFactory, CreateInstanceWithAndWithoutCache) {
  QObject owner;
  T_kv_ClassFactory factory(&owner);
  factory.RegisterKey(kValidator, 5);

  // With true the object is kept in the entry, and the next call with true returns the same
  // pointer.
  QObject* cached = factory.CreateInstance(5, &owner, true);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->metaObject(), kValidator);
  EXPECT_EQ(cached->parent(), &owner);  // the owner frees it, not the factory
  EXPECT_EQ(factory.CreateInstance(5, &owner, true), cached);

  // With false a new object is made on every call, even though key 5 already holds a kept one.
  QObject* fresh = factory.CreateInstance(5, &owner, false);
  EXPECT_NE(fresh, cached);
  EXPECT_NE(factory.CreateInstance(5, &owner, false), fresh);
  EXPECT_EQ(factory.CreateInstance(6, &owner, true), nullptr);
}

TEST(KvClassFactory, CachedInstanceFreedByItsOwnerIsMadeAgain) {
  T_kv_ClassFactory factory(nullptr);
  factory.RegisterKey(kComponent, 1);
  auto owner = std::make_unique<QObject>();
  QObject* first = factory.CreateInstance(1, owner.get(), true);
  ASSERT_NE(first, nullptr);
  // Deletes the kept object along with its parent. The entry has to notice this, or the next call
  // would return a dangling pointer.
  owner.reset();
  EXPECT_EQ(factory.Item(0)->Instance(), nullptr);
  QObject newOwner;
  QObject* second = factory.CreateInstance(1, &newOwner, true);
  ASSERT_NE(second, nullptr);
  // The parent is compared, not the address, since a new object may land in the memory of the
  // freed one.
  EXPECT_EQ(second->parent(), &newOwner);
}

TEST(KvClassFactory, AssignCopiesEntriesButNotInstances) {
  QObject owner;
  T_kv_ClassFactory source(nullptr);
  source.RegisterClass(kComponent, QStringLiteral("B"));
  source.RegisterKey(kValidator, 4);
  source.RegisterClass(kValidator, QStringLiteral("A"));
  // Gives the source entry an instance, so that the null instance in the copy proves something.
  source.CreateInstance(4, &owner, true);

  T_kv_ClassFactory copy(nullptr);
  // Must be gone after Assign, which replaces the old entries and does not merge them.
  copy.RegisterKey(kComponent, 99);
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Item(0)->Name(), QStringLiteral("B"));
  EXPECT_EQ(copy.Item(1)->Key(), 4);
  EXPECT_EQ(copy.Item(1)->Pointer(), kValidator);
  EXPECT_EQ(copy.Item(1)->Instance(), nullptr);
  EXPECT_EQ(copy.Item(2)->Name(), QStringLiteral("A"));
  EXPECT_EQ(copy.FindByKey(99), nullptr);

  copy.Assign(&copy);  // must not wipe itself
  EXPECT_EQ(copy.Count(), 3);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

TEST(KvClassFactory, CreateComponentOfClassNeedsAnOwnerConstructor) {
  QObject owner;
  QObject* made = CreateComponentOfClass(kValidator, &owner);
  EXPECT_NE(qobject_cast<T_kv_DataValidator*>(made), nullptr);
  EXPECT_EQ(made->parent(), &owner);
  // QTimer has a constructor taking a parent, but it is not Q_INVOKABLE, so it cannot be called
  // through the meta-object.
  EXPECT_EQ(ErrorOf([&] { CreateComponentOfClass(&QTimer::staticMetaObject, &owner); }),
            QStringLiteral("Не удалось создать объект класса 'QTimer'."));
  EXPECT_EQ(ErrorOf([&] { CreateComponentOfClass(nullptr, &owner); }),
            QStringLiteral("Не указан класс создаваемого объекта."));
}

TEST(KvCheckObjectClass, MetaObjectForm) {
  T_kv_DataValidator validator(nullptr);
  T_kv_ClassFactory factory(nullptr);
  EXPECT_NO_THROW(CheckObjectClass(&validator, kComponent));
  EXPECT_NO_THROW(CheckObjectClass(&validator, kValidator));
  EXPECT_EQ(ErrorOf([&] { CheckObjectClass(&factory, kComponent); }),
            QStringLiteral("Ошибка преобразования типа.\r\nОжидается: 'T_kv_Component'\r\nПередан: 'T_kv_ClassFactory'"));
  EXPECT_EQ(ErrorOf([&] { CheckObjectClass(nullptr, kValidator); }),
            QStringLiteral("Ошибка преобразования типа.\r\nОжидается: 'T_kv_DataValidator'\r\nПередан: 'NULL'"));
}

TEST(KvCheckObjectClass, TemplateForm) {
  T_kv_DataValidator validator(nullptr);
  T_kv_Component component(nullptr);
  QObject* asObject = &validator;
  EXPECT_EQ((CheckObjectClass<T_kv_DataValidator>(asObject)), &validator);
  EXPECT_EQ((CheckObjectClass<T_kv_Component>(asObject)), &validator);
  // The message names the object's real class, T_kv_Component, not the QObject of the pointer's
  // type.
  QObject* plain = &component;
  EXPECT_EQ(ErrorOf([&] { CheckObjectClass<T_kv_DataValidator>(plain); }),
            QStringLiteral("Ошибка преобразования типа.\r\nОжидается: 'T_kv_DataValidator'\r\nПередан: 'T_kv_Component'"));
  QObject* none = nullptr;
  EXPECT_EQ(ErrorOf([&] { CheckObjectClass<T_kv_Component>(none); }),
            QStringLiteral("Ошибка преобразования типа.\r\nОжидается: 'T_kv_Component'\r\nПередан: 'NULL'"));
}

}  // namespace kv_classfactory_test
