#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Only what dpkg reports missing is installed, so a warm run takes well under a second.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ clang llvm-14 libclang-rt-14-dev cmake ninja-build ccache pkg-config mold
  # tests and measurements
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev qt6-svg-dev qt6-charts-dev
  # Qt's own Russian texts (standard buttons of message boxes)
  qt6-translations-l10n
  # database
  libpq-dev postgresql-15 postgresql-client-15
  # libraries the program calls
  zlib1g-dev libjpeg-dev libzip-dev libpoppler-qt6-dev libqpdf-dev libgl-dev libglu1-mesa-dev freeglut3-dev libgl1-mesa-dri
  # the PDF renderer's core, whose page content becomes drawing objects (libpoppler-dev ships no headers)
  libpoppler-private-dev
  # the engine measures text from the font files themselves
  libfreetype-dev libfontconfig-dev
  # the PDF writer embeds font subsets
  libharfbuzz-dev
  # independent checks of written PDF files in the tests
  qpdf poppler-utils
  # a face with CFF outlines, which the PDF writer must not embed (tests)
  fonts-urw-base35
  # CJK characters the other faces lack, drawn by the PDF writer with a face that has them (tests)
  fonts-droid-fallback
  # displays and fonts (recommended by other packages only, so named here)
  xvfb xauth fonts-dejavu-core fonts-dejavu-extra fonts-liberation2
  # the characters the legacy button bars draw as icons (copy, paste, ...) that DejaVu lacks
  fonts-symbola
  # independent checks of written archives in the tests
  python3 python3-openpyxl python3-docx
  # reference glyph metrics read from the pinned test font, independently of our code
  python3-fonttools
  # opening exported office documents with the desktop's program
  xdg-utils
  # the spreadsheet writer the export is measured against (bench only)
  libxlsxwriter-dev
  # the PDF writer is measured against cairo's (bench only)
  libcairo2-dev
  # the scheme pictures are written as enhanced metafiles; the tests read them back
  libuemf-dev emf2svg
)

# one dpkg call for the whole list
declare -A installed=()
while read -r name status; do
  [ "$status" = "installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# dpkg never calls an old or virtual name "installed" though a package that replaces or
# provides it is; apt resolves such names, so ask it whether anything would be installed.
if plan=$(apt-get install -s --no-install-recommends "${missing[@]}" 2>/dev/null) &&
  ! grep -q '^Inst ' <<<"$plan"; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
