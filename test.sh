#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
nimbara_install_packages
nimbara_build
cd "$NIMBARA_BUILD"
# Widget tests use the offscreen platform; tests that need a session bus start their own.
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" "$@"
