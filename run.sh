#!/usr/bin/env bash
# Installs what is missing, builds the program and the stand-in web application, starts
# the local stand-in server (database and web application) with demo data and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/env.sh

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vuveduv-aduzod rudoded-web
scripts/server.sh start --demo
exec build/release/src/app/vuveduv-aduzod "$@"
