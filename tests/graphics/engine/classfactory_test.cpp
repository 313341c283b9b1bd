#include "graphics/engine/kv_gclassfactory.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

namespace kv_classfactory_test {

using kvtest::ErrorOf;

// An object of any class key that remembers which creator made it and counts its deaths.
class TKeyed : public TkvGraphicObject {
public:
  static inline int Destroyed = 0;
  TKeyed(QString key, int maker) : Maker(maker), FKey(std::move(key)) {}
  ~TKeyed() override { ++Destroyed; }
  QString GetClassKey() const override { return FKey; }
  const int Maker;

private:
  QString FKey;
};

TkvGraphicCreator Maker(const QString& key, int maker) {
  return [key, maker] { return KvNewGraphic<TKeyed>(key, maker); };
}

// The creator's tag of what the factory made; -1 for nothing.
int MadeBy(TkvGraphicClassFactory& factory, const QString& key, qint32 version) {
  TkvGraphicObject* object = factory.Create({key, version, 0, nullptr}, version);
  if (!object) return -1;
  const int maker = static_cast<TKeyed*>(object)->Maker;
  TkvGraphicObject::Free(object);
  return maker;
}

TEST(ClassFactoryTest, VersionRulesNeverTakeAnOlderVersion) {
  struct Case {
    std::vector<quint16> registered;  // the creator's tag is its version
    qint32 asked;
    int expected;
  };
  const Case cases[] = {
      {{0, 2}, 1, 2},      // the newer one before the any-version one
      {{0, 2}, 2, 2},      // exact
      {{0, 2}, 3, 0},      // nothing newer: the any-version one
      {{1}, 2, -1},        // an older version is never taken
      {{5, 3, 0}, 1, 5},   // among newer ones the newest
      {{2, 0}, 0, 0},      // asking for 0 is exact on the version-0 item
      {{7}, 0x10007, 7},   // compared as 16 bits
  };
  for (const Case& c : cases) {
    TkvGraphicClassFactory factory;
    for (quint16 v : c.registered) factory.Register(QStringLiteral("line"), v, Maker(QStringLiteral("line"), v));
    EXPECT_EQ(MadeBy(factory, QStringLiteral("line"), c.asked), c.expected) << "asked " << c.asked;
  }
}

TEST(ClassFactoryTest, KeysIgnoreCaseAndReplacementGoesLast) {
  TkvGraphicClassFactory factory;
  factory.Register(KVG_CLASS_LINE, Maker(QStringLiteral("line"), 1));
  factory.Register(KVG_CLASS_POLYLINE, Maker(QStringLiteral("pline"), 2));
  factory.Register(QStringLiteral("LINE"), Maker(QStringLiteral("line"), 3));
  factory.Register(QStringLiteral("Line"), 4, Maker(QStringLiteral("line"), 4));
  ASSERT_EQ(factory.GetCount(), 3);
  EXPECT_EQ(factory.GetItem(0).ClassKey, QStringLiteral("pline"));
  EXPECT_EQ(factory.GetItem(1).ClassKey, QStringLiteral("LINE"));
  EXPECT_EQ(factory.GetItem(2).Version, 4);
  EXPECT_EQ(MadeBy(factory, QStringLiteral("lInE"), 0), 3);
  EXPECT_EQ(MadeBy(factory, QStringLiteral("line"), 4), 4);
  EXPECT_EQ(MadeBy(factory, QStringLiteral("mtext"), 0), -1);
}

// Keys are looked up by a hash: it folds letters as the comparison does, also beyond
// ASCII and beyond the 16-bit plane.
TEST(ClassFactoryTest, LookupFoldsCaseAsTheComparisonDoes) {
  struct Case {
    QString Registered;
    QString Asked;
    bool Found;
  };
  const Case cases[] = {
      {QStringLiteral("Линия"), QStringLiteral("лИНИЯ"), true},
      {QString::fromUcs4(U"\U00010400x"), QString::fromUcs4(U"\U00010428X"), true},  // Deseret capital, small
      {QStringLiteral("line"), QString::fromUtf8("l\u0456ne"), false},                 // a Cyrillic i
      {QStringLiteral("line"), QStringLiteral("lines"), false},
  };
  for (const Case& c : cases) {
    TkvGraphicClassFactory factory;
    factory.Register(c.Registered, Maker(c.Asked, 1));
    EXPECT_EQ(MadeBy(factory, c.Asked, 0), c.Found ? 1 : -1) << c.Asked.toStdString();
  }
}

TEST(ClassFactoryTest, RegisterRejectsEmptyKeyOrCreatorAndChangesNothing) {
  TkvGraphicClassFactory factory;
  const QString invalid = QString::fromUtf8(KVG_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ErrorOf([&] { factory.Register(QString(), Maker(QStringLiteral("line"), 1)); }), invalid);
  EXPECT_EQ(ErrorOf([&] { factory.Register(QStringLiteral("line"), TkvGraphicCreator()); }), invalid);
  EXPECT_EQ(factory.GetCount(), 0);
}

// Mend: the object of the wrong class is freed before the error, not leaked.
TEST(ClassFactoryTest, WrongClassFromCreatorIsFreedBeforeTheError) {
  TkvGraphicClassFactory factory;
  factory.Register(QStringLiteral("line"), Maker(QStringLiteral("pline"), 1));
  const int before = TKeyed::Destroyed;
  EXPECT_EQ(ErrorOf([&] { factory.Create({QStringLiteral("line"), 0, 0, nullptr}, 0); }),
            QStringLiteral("Ошибочный класс объекта (Передан: 'pline'  Ожидается: 'line'  )"));
  EXPECT_EQ(TKeyed::Destroyed, before + 1);
}

TEST(ClassFactoryTest, CreatorMayRegisterWhileRunning) {
  TkvGraphicClassFactory factory;
  factory.Register(QStringLiteral("text"), [&factory] {
    for (int v = 1; v < 50; ++v) factory.Register(QStringLiteral("mtext"), quint16(v), Maker(QStringLiteral("mtext"), v));
    return KvNewGraphic<TKeyed>(QStringLiteral("text"), 9);
  });
  EXPECT_EQ(MadeBy(factory, QStringLiteral("text"), 0), 9);
  EXPECT_EQ(factory.GetCount(), 50);
}

// A file's records come class after class: the class made last is made again without a
// lookup, but never past a registration, another version or another factory, also one
// made where a gone one was.
TEST(ClassFactoryTest, TheLastClassMadeIsMadeAgainOnlyWhileNothingChanged) {
  const QString line = QStringLiteral("line");
  TkvGraphicClassFactory factory;
  factory.Register(line, Maker(line, 1));
  factory.Register(line, 5, Maker(line, 5));
  EXPECT_EQ(MadeBy(factory, line, 0), 1);
  EXPECT_EQ(MadeBy(factory, line, 0), 1);
  EXPECT_EQ(MadeBy(factory, line, 5), 5);
  EXPECT_EQ(MadeBy(factory, QStringLiteral("LINE"), 5), 5);
  factory.Register(line, Maker(line, 2));  // replaces the version-0 item
  EXPECT_EQ(MadeBy(factory, line, 0), 2);
  {
    TkvGraphicClassFactory other;
    other.Register(line, Maker(line, 3));
    EXPECT_EQ(MadeBy(other, line, 0), 3);
    EXPECT_EQ(MadeBy(factory, line, 0), 2);
  }
  for (int round = 0; round < 3; ++round) {
    TkvGraphicClassFactory again;  // where the last one was, as often as not
    again.Register(line, Maker(line, 10 + round));
    EXPECT_EQ(MadeBy(again, line, 0), 10 + round);
  }
  // what its creator makes of the same class goes through the lookup
  TkvGraphicClassFactory nesting;
  nesting.Register(line, [&nesting, line] {
    return KvNewGraphic<TKeyed>(line, 100 + MadeBy(nesting, QStringLiteral("inner"), 0));
  });
  nesting.Register(QStringLiteral("inner"), [&nesting] {
    nesting.Register(QStringLiteral("late"), Maker(QStringLiteral("late"), 22));
    return KvNewGraphic<TKeyed>(QStringLiteral("inner"), 21);
  });
  EXPECT_EQ(MadeBy(nesting, line, 0), 121);
  EXPECT_EQ(MadeBy(nesting, line, 0), 121);
  EXPECT_EQ(MadeBy(nesting, QStringLiteral("late"), 0), 22);
}

// The key of what was made is checked again for every object, also while the class made
// last is made again: a creator whose objects give another key is refused at the first.
TEST(ClassFactoryTest, EveryObjectMadeAgainHasItsKeyChecked) {
  TkvGraphicClassFactory factory;
  QString key;
  factory.Register(QStringLiteral("line"), [&key] { return KvNewGraphic<TKeyed>(key, 1); });
  const QString refused = QStringLiteral("Ошибочный класс объекта (Передан: '%1'  Ожидается: 'line'  )");
  struct Case {
    QString Given;
    bool Taken;
  };
  const Case cases[] = {
      {QStringLiteral("line"), true},   {QStringLiteral("line"), true},   {QStringLiteral("LINE"), true},
      {QStringLiteral("pline"), false}, {QString(), false},               {QStringLiteral("line"), true},
      {QStringLiteral("lines"), false}, {QStringLiteral("Line"), true},   {QStringLiteral("Line"), true},
  };
  for (const Case& c : cases) {
    key = c.Given;
    const int before = TKeyed::Destroyed;
    if (c.Taken) {
      EXPECT_EQ(MadeBy(factory, QStringLiteral("line"), 0), 1) << c.Given.toStdString();
    } else {
      EXPECT_EQ(ErrorOf([&] { factory.Create({QStringLiteral("line"), 0, 0, nullptr}, 0); }), refused.arg(c.Given));
      EXPECT_EQ(TKeyed::Destroyed, before + 1) << c.Given.toStdString();
    }
  }
  // the same text changed in place between objects
  key = QStringLiteral("line");
  EXPECT_EQ(MadeBy(factory, QStringLiteral("line"), 0), 1);
  key[0] = QLatin1Char('p');
  EXPECT_EQ(ErrorOf([&] { factory.Create({QStringLiteral("line"), 0, 0, nullptr}, 0); }), refused.arg(key));
}

// Answers creation requests for its children itself, or refuses them all.
class TDrawing : public TKeyed {
public:
  using TKeyed::TKeyed;
  bool Refuse = true;
  int Asked = 0;
  TkvGraphicObject* CreateObject(const TkvCreateDesc& desc) override {
    ++Asked;
    return Refuse ? nullptr : TkvGraphicObject::CreateObject(desc);
  }
};

TEST(ClassFactoryTest, ParentChainAnswersAndOnlyTheRootAsksTheFactory) {
  KvgClassFactory()->Register(QStringLiteral("kv-test-line"), 3, Maker(QStringLiteral("kv-test-line"), 3));
  auto* drawing = KvNewGraphic<TDrawing>(QStringLiteral("map"), 0);
  auto* layer = KvNewGraphic<TKeyed>(QStringLiteral("layer"), 0);
  layer->SetOwner(drawing);
  layer->SetParent(drawing);

  // A refusing parent is the answer, though the factory could make it.
  EXPECT_EQ(layer->CreateObjectByClass(QStringLiteral("kv-test-line"), 3, false), nullptr);
  EXPECT_EQ(drawing->Asked, 1);
  EXPECT_EQ(ErrorOf([&] { layer->CreateObjectByClass(QStringLiteral("kv-test-line"), 3, true); }),
            QStringLiteral("Не удалось создать объект с классом 'kv-test-line' (Версия: 3)"));

  drawing->Refuse = false;
  TkvGraphicObject* line = layer->CreateObjectByClass(QStringLiteral("kv-test-line"), 2, true);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetOwner(), layer);
  EXPECT_EQ(line->GetParent(), layer);
  EXPECT_EQ(ErrorOf([&] { layer->CreateObjectByClass(QStringLiteral("kv-test-line"), 4, true); }),
            QStringLiteral("Не удалось создать объект с классом 'kv-test-line' (Версия: 4)"));
  TkvGraphicObject::Free(drawing);
}

TEST(ClassFactoryTest, RootMakesNothingForAnUnknownClass) {
  auto* root = KvNewGraphic<TKeyed>(QStringLiteral("map"), 0);
  EXPECT_EQ(root->CreateObjectByClass(QStringLiteral("kv-test-unknown"), 1, false), nullptr);
  EXPECT_EQ(root->GetOwnedCount(), 0);
  TkvGraphicObject::Free(root);
}

TEST(ClassFactoryTest, GlobalInstanceIsMadeOnceAndALocalFactoryLeavesItAlone) {
  TkvGraphicClassFactory* factory = KvgClassFactory();
  EXPECT_EQ(KvgClassFactory(), factory);
  EXPECT_EQ(KvgClassFactoryInstance(), factory);
  TkvGraphicClassFactory local;
  EXPECT_EQ(KvgClassFactoryInstance(), factory);
}

}  // namespace kv_classfactory_test
