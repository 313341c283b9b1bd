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

}  // namespace kvtest
