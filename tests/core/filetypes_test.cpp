/*
 * Verifies how file types are registered with a Linux desktop by letting the code write into a
 * temporary directory and reading the files back. The fixture points HOME and the XDG variables
 * there, so mime packages, desktop entries and mimeapps.list land in it and not in the user's own
 * folders. A test adds types to the list, calls RegisterAll, and then compares file contents or
 * checks which files exist. Two tables ahead of that cover the module names and the removal of a
 * dot segment from a path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/kv_filetypes.h"

namespace filetypes_test {

// A file that cannot be opened gives a marker text, so a failed comparison shows it apart from an
// empty file.
QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns 0 when the file cannot be examined.
ino_t Inode(const QString& name) {
  struct stat st {};
  return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? st.st_ino : 0;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is read by the initialisers before the body overwrites it. The name is kept as a
  // pointer, so it must outlive the object; the callers pass string literals.
  ScopedEnv(const char* name, const QString& value)
      : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
    qputenv(name, QFile::encodeName(value));
  }
  ~ScopedEnv() {
    // A variable that was not set is removed again, since leaving it empty is not the same as
    // leaving it unset.
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

 private:
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

}  // namespace filetypes_test

// Codes 12 and 13 are gaps inside the range and give the same text for an unknown type as -1 and
// 17 do.
TEST(ModuleNameTest, EveryCodeHasItsText) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {0, "Папка"},
      {1, "Vizedav-ОП (интегральная модель)"},
      {2, "Vizedav-ОП (зонная модель)"},
      {3, "Vizedav-ОП (полевая модель)"},
      {4, "Vizedav-ОП (для помещения высотой до 6м)"},
      {5, "Vizedav-ЭВ"},
      {6, "Vizedav-ЭВ+"},
      {7, "Vizedav-РП"},
      {8, "Vizedav-ЭВ (индивидуально-поточная модель)"},
      {9, "Vizedav-ЭК (требования)"},
      {10, "Vizedav-ЭК (декларация)"},
      {11, "Vizedav-ЭК (мероприятия)"},
      {12, "Неизвестный тип"},
      {13, "Неизвестный тип"},
      {14, "Vizedav-ЭК (расчеты)"},
      {15, "Vizedav-ОП (полевая модель FDS)"},
      {16, "Vizedav-Здание"},
      {17, "Неизвестный тип"},
      {-1, "Неизвестный тип"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetModuleName(c.code), QString::fromUtf8(c.text)) << c.code;
}

// A segment counts only when it is exactly one dot between separators or at the start, and a
// single call removes one: the second in /opt/./kv/./bin stays.
TEST(RemoveFirstDotSegmentTest, OnlyTheFirstSingleDotSegmentGoes) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"./kv", "kv"},
      {"/opt/./kv/./bin", "/opt/kv/./bin"},
      {"../kv/./bin", "../kv/bin"},  // ".." stays, the later "." goes
      {"/opt/../kv", "/opt/../kv"},
      {"/opt/name./kv", "/opt/name./kv"},  // a folder name ending in a dot is no segment
      {"/opt/kv", "/opt/kv"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RemoveFirstDotSegment(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

class FileAssociationTest : public ::testing::Test {
 protected:
  // FList already exists when the variables are set here, so the folders must be looked up later,
  // when they are needed. Reading them in its constructor would send the files to the real home
  // folder.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FData = FDir.filePath(QStringLiteral("data"));
    FConfig = FDir.filePath(QStringLiteral("config"));
    FHome = std::make_unique<filetypes_test::ScopedEnv>("HOME", FDir.filePath(QStringLiteral("home")));
    FDataEnv = std::make_unique<filetypes_test::ScopedEnv>("XDG_DATA_HOME", FData);
    FConfigEnv = std::make_unique<filetypes_test::ScopedEnv>("XDG_CONFIG_HOME", FConfig);
    // The path holds a space, a quote, a dollar sign, a backslash and a percent sign, the
    // characters that need care in an Exec line, and a dot segment that must disappear.
    FList.SetExecutablePath(FDir.filePath(QStringLiteral("./a b\"c$d\\e%f/kv")));
  }

  void AddStandardTypes() {
    FList.AddFileType(QStringLiteral(".krrtef"), QStringLiteral("Vizedav-ОП (полевая модель)"), 1);
    FList.AddFileType(QStringLiteral(".kreteit"), QStringLiteral("Vizedav-ЭВ (индивидуально-поточная модель)"), 2);
  }

  // The extension brings its own dot, so .krrtef gives RudodedClient.File.krrtef.desktop.
  QString Desktop(const QString& ext) const {
    return FData + QStringLiteral("/applications/RudodedClient.File") + ext + QStringLiteral(".desktop");
  }
  QString Mime(const QString& ext) const {
    return FData + QStringLiteral("/mime/packages/RudodedClient.File") + ext + QStringLiteral(".xml");
  }
  QString MimeApps() const { return FConfig + QStringLiteral("/mimeapps.list"); }

  // Declared first and so destroyed last: the environment is restored before the directory is
  // deleted.
  QTemporaryDir FDir;
  QString FData, FConfig;
  std::unique_ptr<filetypes_test::ScopedEnv> FHome, FDataEnv, FConfigEnv;
  TkvFileTypeList FList;
};

TEST_F(FileAssociationTest, DefaultsFollowTheXdgVariables) {
  EXPECT_EQ(TkvFileTypeList::DefaultDataHome(), FData);
  EXPECT_EQ(TkvFileTypeList::DefaultConfigHome(), FConfig);
  // The XDG rules accept absolute paths only, so the default under HOME applies, which the fixture
  // has also redirected. The destructor puts the fixture's value back.
  filetypes_test::ScopedEnv relative("XDG_DATA_HOME", QStringLiteral("relative/path"));  // ignored by the rules
  EXPECT_EQ(TkvFileTypeList::DefaultDataHome(), FDir.filePath(QStringLiteral("home/.local/share")));
}

TEST_F(FileAssociationTest, WritesMimePackageDesktopEntryAndDefaultApplication) {
  // Opening a QFile for writing does not create missing folders, so the configuration folder has
  // to exist first.
  QDir().mkpath(FConfig);
  {
    // The enclosing block closes the file, which flushes it to disk before RegisterAll reads it.
    QFile f(MimeApps());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n");
  }
  AddStandardTypes();
  // Only the written files matter here, so the commands that rebuild the desktop databases are
  // left out.
  FList.SetRunUpdateCommands(false);
  ASSERT_TRUE(FList.RegisterAll());

  // Two layers of escaping apply. Quoting puts a backslash before a quote, a dollar sign or a
  // backslash, and the string rules of desktop files then double each backslash. A quote thus ends
  // up behind two backslashes, and one backslash becomes four. The percent sign is doubled because
  // a single one starts a field code such as the %f at the end.
  const QString exe = FDir.path() + QStringLiteral("/a b\\\\\"c\\\\$d\\\\\\\\e%%f/kv");
  EXPECT_EQ(QString::fromUtf8(filetypes_test::ReadAll(Desktop(QStringLiteral(".krrtef")))),
            QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Vizedav-ОП (полевая модель)\n"
                           "Exec=\"") +
                exe +
                QStringLiteral("\" %f\n"
                               "Icon=rudodedclient-icon1\n"
                               "MimeType=application/x-rudodedclient-file-krrtef;\n"
                               "NoDisplay=true\n"
                               "Terminal=false\n"));
  EXPECT_EQ(QString::fromUtf8(filetypes_test::ReadAll(Mime(QStringLiteral(".kreteit")))),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                           "  <mime-type type=\"application/x-rudodedclient-file-kreteit\">\n"
                           "    <comment>Vizedav-ЭВ (индивидуально-поточная модель)</comment>\n"
                           "    <icon name=\"rudodedclient-icon2\"/>\n"
                           "    <glob pattern=\"*.kreteit\"/>\n"
                           "  </mime-type>\n"
                           "</mime-info>\n"));
  // Entries of other programs must survive. The new lines go to the end of the Default
  // Applications group, before the blank line, in the order the types were added, and the
  // following group is untouched.
  EXPECT_EQ(filetypes_test::ReadAll(MimeApps()),
            QByteArray("[Default Applications]\ntext/plain=editor.desktop\n"
                       "application/x-rudodedclient-file-krrtef=RudodedClient.File.krrtef.desktop\n"
                       "application/x-rudodedclient-file-kreteit=RudodedClient.File.kreteit.desktop\n"
                       "\n[Added Associations]\nimage/png=viewer.desktop;\n"));
}

TEST_F(FileAssociationTest, IconIndexMinusOneWritesNoIcon) {
  FList.AddFileType(QStringLiteral(".kvx"), QStringLiteral("X & <Y>"), -1);
  FList.SetRunUpdateCommands(false);
  ASSERT_TRUE(FList.RegisterAll());
  const QByteArray desktop = filetypes_test::ReadAll(Desktop(QStringLiteral(".kvx")));
  const QByteArray mime = filetypes_test::ReadAll(Mime(QStringLiteral(".kvx")));
  EXPECT_FALSE(desktop.contains("Icon=")) << desktop.constData();
  EXPECT_FALSE(mime.contains("<icon")) << mime.constData();
  // The description goes into XML, so its special characters must be written as entities.
  EXPECT_TRUE(mime.contains("<comment>X &amp; &lt;Y&gt;</comment>")) << mime.constData();
}

// Types are handled in order, and files written before the error stay: the first type has its
// desktop entry, the third is never reached. mime.cache is made by update-mime-database, so its
// absence shows that no rebuild took place.
TEST_F(FileAssociationTest, AnErrorStopsLaterTypesAndTheNotification) {
  FList.AddFileType(QStringLiteral(".krrtef"), QStringLiteral("A"), 1);
  FList.AddFileType(QStringLiteral(".k/../../x"), QStringLiteral("B"), 1);  // cannot name a file type
  FList.AddFileType(QStringLiteral(".kreteit"), QStringLiteral("C"), 2);
  EXPECT_FALSE(FList.RegisterAll());
  EXPECT_TRUE(QFile::exists(Desktop(QStringLiteral(".krrtef"))));
  EXPECT_FALSE(QFile::exists(Desktop(QStringLiteral(".kreteit"))));
  EXPECT_FALSE(QFile::exists(FData + QStringLiteral("/mime/mime.cache")));
  EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("x.desktop"))));
}

TEST_F(FileAssociationTest, UnwritableFolderIsSwallowed) {
  QDir().mkpath(FData);
  // Blocks creation of the folder even for root, whom a permission bit would not stop.
  QFile blocker(FData + QStringLiteral("/mime"));  // a plain file where the folder belongs
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  AddStandardTypes();
  // The failure comes back as false and not as an exception. The desktop entry is missing too, so
  // it is not written once the mime package has failed.
  EXPECT_FALSE(FList.RegisterAll());
  EXPECT_FALSE(QFile::exists(Desktop(QStringLiteral(".krrtef"))));
}

TEST_F(FileAssociationTest, DesktopDatabaseLearnsTheTypesOnlyWhenSomethingChanged) {
  if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
    GTEST_SKIP() << "update-mime-database is not installed";
  AddStandardTypes();
  ASSERT_TRUE(FList.RegisterAll());
  const QByteArray globs = filetypes_test::ReadAll(FData + QStringLiteral("/mime/globs2"));
  EXPECT_TRUE(globs.contains("application/x-rudodedclient-file-krrtef:*.krrtef")) << globs.constData();
  EXPECT_TRUE(globs.contains("application/x-rudodedclient-file-kreteit:*.kreteit")) << globs.constData();

  // A second run finds everything in place: nothing is rewritten, nothing rebuilt.
  const ino_t desktop = filetypes_test::Inode(Desktop(QStringLiteral(".krrtef")));
  // Removed as a probe: if the second run started the update command, the file would be there
  // again.
  ASSERT_TRUE(QFile::remove(FData + QStringLiteral("/mime/globs2")));
  ASSERT_TRUE(FList.RegisterAll());
  EXPECT_EQ(filetypes_test::Inode(Desktop(QStringLiteral(".krrtef"))), desktop);
  EXPECT_FALSE(QFile::exists(FData + QStringLiteral("/mime/globs2")));
}
