#pragma once
// Helpers every test program shares.

#include <QString>

namespace kvtest {

// True when running under CI (CI=true): nothing that needs a service may skip there.
bool IsCI();
// The checkout and the build folder, as CMake passed them.
QString SourceDir();
QString BinaryDir();
// Pins the locale-dependent behaviour (user's locale: Russian) so results do not
// depend on the machine.
void PinLocale();
// Points fontconfig at the tests' own configuration (tests/support/kv_fonts.conf): only the
// faces the dependency script installs, so another installed font changes no picture. Call
// before anything asks fontconfig (before the application object).
void PinFonts();
// The configuration PinFonts sets.
QString FontConfigFile();
// Gives this process a work root of its own (the program's ini, cache, logs) in the temporary
// folder, named by KV_WORK_ROOT: ctest runs the test programs, and a program's tests, as
// parallel processes, and what one writes there must not reach another. The folder is made
// when the application object first needs it. Call before the application object exists.
void OwnWorkRoot();
// Removes this process's work root, and those of ended processes that did not remove theirs
// (a crash, a kill); the main calls it after the tests (at exit, Qt's threads may still be
// ending).
void RemoveOwnWorkRoot();
// When the batch launcher (tests/support/kv_test_launcher.cpp) runs many tests in this
// process, records each test's output and verdict in the folder it names
// (KV_TEST_BATCH_RESULTS), so that ctest can still report every test by name. Call after
// InitGoogleTest.
void RecordForBatch();
// On the xcb platform (OpenGL tests under Xvfb): every OpenGL context shares with the global
// one, as the program's do, and Mesa's software driver stays loaded to the end (the few bytes
// it keeps are then named at exit and the leak suppressions match them). Call before the
// application object exists.
void PrepareOpenGL();

}  // namespace kvtest
