// Feature keys and flags of the logged-in user, and the server error code table.

#include <gtest/gtest.h>

#include <QSet>

#include "core/kv_sharedtexts.h"
#include "db/kv_useraccess.h"

namespace {

// Checks TkvUserAccess on its own, without a connection, and then the table returned by
// KvServerErrorTexts. Keys are kept in a list that ignores case, and the flags are worked out from
// that list when UpdateFlags runs, so AddKey and Clear alone leave them as they were. File types
// are set directly by their server names and do not depend on the keys or on UpdateFlags.
TEST(TkvUserAccess, KeysIgnoreCaseAndSkipDuplicates) {
  TkvUserAccess a;
  a.AddKey(QStringLiteral("FF_CGE_EDIT"));
  a.AddKey(QStringLiteral("ff_cge_edit"));
  a.AddKey(QString());
  EXPECT_EQ(a.FeatureKeys, QStringList{QStringLiteral("FF_CGE_EDIT")});
  EXPECT_TRUE(a.HasKey(QStringLiteral("Ff_Cge_Edit")));
  EXPECT_EQ(a.IndexOfKey(QStringLiteral("FF_QUEUE_FILES")), -1);
  EXPECT_FALSE(a.HasKey(QStringLiteral("FF_QUEUE_FILES")));
}

TEST(TkvUserAccess, FlagsFollowKeysOnlyAtUpdate) {
  TkvUserAccess a;
  // The first key is in lower case on purpose: it must still raise QueueFiles.
  for (const char* k : {"ff_queue_files", "FF_INDUSTRIAL_ACCIDENT_UNDERLAYER", "FF_RET_IMODEL_COMB_SUBSTANCE_DELETE",
                        "FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE_INSERT"})
    a.AddKey(QString::fromLatin1(k));
  EXPECT_FALSE(a.QueueFiles);  // nothing before UpdateFlags
  a.UpdateFlags();
  EXPECT_TRUE(a.QueueFiles);
  EXPECT_TRUE(a.RetIModelCombSubstanceDelete);
  // A longer key does not raise the flag of the shorter one: the _DELETE key leaves
  // RetIModelCombSubstance false, just as _INSERT leaves IaCombSubstance false. The underlayer key
  // works differently, as it alone raises four flags.
  EXPECT_FALSE(a.RetIModelCombSubstance);
  EXPECT_TRUE(a.IaCombSubstanceInsert);
  EXPECT_FALSE(a.IaCombSubstance);
  EXPECT_TRUE(a.IaUnderlayer && a.IaUnderlayerInsert && a.IaUnderlayerUpdate && a.IaUnderlayerDelete);
  EXPECT_FALSE(a.CgeEdit);
  a.Clear();
  EXPECT_TRUE(a.FeatureKeys.isEmpty());
  EXPECT_TRUE(a.QueueFiles);  // kept until the next update
  a.UpdateFlags();
  EXPECT_FALSE(a.QueueFiles);
  EXPECT_FALSE(a.IaUnderlayerDelete);
}

TEST(TkvUserAccess, FileTypesByServerName) {
  TkvUserAccess a;
  EXPECT_TRUE(a.SetFileTypeByName(QStringLiteral("TF_CALC_FDS")));
  EXPECT_FALSE(a.SetFileTypeByName(QStringLiteral("TF_UNKNOWN")));
  EXPECT_TRUE(a.FileTypePermitted(TkvUserAccess::ftCalcFds));
  EXPECT_FALSE(a.FileTypePermitted(TkvUserAccess::ftFolder));
  EXPECT_EQ(TkvUserAccess::FileTypeName(TkvUserAccess::ftFolder), QStringLiteral("TF_FOLDER"));
  EXPECT_EQ(TkvUserAccess::FileTypeName(TkvUserAccess::ftCalcObject), QStringLiteral("TF_CALC_OBJECT"));
  a.AddKey(QStringLiteral("FF_X"));
  // Clear has a key to remove here, yet the file type set above must survive both it and the
  // update.
  a.Clear();
  a.UpdateFlags();
  EXPECT_TRUE(a.FileTypePermitted(TkvUserAccess::ftCalcFds));  // not touched by keys
}

TEST(ServerErrorTexts, TableInRegistrationOrder) {
  const auto& t = KvServerErrorTexts();
  // An ASSERT, because the lines below index into the table and would read past the end of a
  // shorter one.
  ASSERT_EQ(t.size(), 25u);
  EXPECT_EQ(t.front().first, QStringLiteral("INCORRECT_CALC"));
  EXPECT_EQ(t.front().second, QStringLiteral("Во время работы с расчётом в БД произошла ошибка.\r\nОбратитесь в службу "
                                             "технической поддержки Vizedav."));
  EXPECT_EQ(t[1].second, kvsMaxThreeReports);
  EXPECT_TRUE(t[3].second.endsWith(QStringLiteral("условия её  возникновения.")));
  EXPECT_EQ(t.back().first, QStringLiteral("PROMO_CONTRACT_NOT_EDITABLE"));
  EXPECT_EQ(t.back().second, QStringLiteral("Редактирование договора недоступно. При необходимости напишите письмо "
                                            "на e-mail support@vizedav.ru."));
  QSet<QString> codes;
  for (const auto& [code, text] : t) {
    EXPECT_EQ(code, code.toUpper());
    EXPECT_FALSE(text.isEmpty());
    codes.insert(code);
  }
  // The set drops repeats, so 25 entries from 25 rows means that no code occurs twice; one
  // repeated code would give 24.
  EXPECT_EQ(codes.size(), 25);
}

}  // namespace
