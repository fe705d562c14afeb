#!/usr/bin/env bash
# Installs what is missing, builds and starts Nimbara.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
nimbara_install_packages
nimbara_build
exec "$NIMBARA_BUILD/bin/nimbara" "$@"
