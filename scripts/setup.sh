#!/usr/bin/env bash
# Installs the Debian packages the project needs (only those missing), then configures
# and builds. Sourced by run.sh and test.sh.
set -euo pipefail

NIMBARA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NIMBARA_BUILD="${NIMBARA_BUILD:-$NIMBARA_ROOT/build}"

# Every Debian package the project needs: the one list. The CMake files name the packages that
# provide each of their searches (a ctest checks they are on this list). The tests of what a
# window manager decides run on a desktop of their own: Xvfb, openbox, a tray host (trayer), and
# xwininfo and xprop (x11-utils) to measure the windows from outside.
NIMBARA_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev libqt6sql6-sqlite qt6-l10n-tools
  qcoro-qt6-dev qtkeychain-qt6-dev libssl-dev zlib1g-dev libsqlite3-dev
  libvterm-dev libsimdjson-dev nlohmann-json3-dev libgl-dev libqt6opengl6-dev
  qt6-qpa-plugins qt6-translations-l10n gnome-keyring libsecret-1-0 fonts-dejavu-core fonts-noto-cjk
  python3 openssl rclone fuse3 dbus dbus-x11 xvfb procps
  openbox x11-utils trayer
)

# Prints the packages named (by default those of NIMBARA_PACKAGES) that are not installed,
# one a line.
nimbara_missing_packages() {
  local pkg packages=("$@")
  if [ ${#packages[@]} -eq 0 ]; then packages=("${NIMBARA_PACKAGES[@]}"); fi
  for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      echo "$pkg"
    fi
  done
}

# Installs the packages named (by default those of NIMBARA_PACKAGES) that are missing.
nimbara_install_packages() {
  local missing=()
  mapfile -t missing < <(nimbara_missing_packages "$@")
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  # A failure here is reported below, with the packages it left out.
  $sudo apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || true
  mapfile -t missing < <(nimbara_missing_packages "$@")
  if [ ${#missing[@]} -ne 0 ]; then
    echo "error: these Debian packages the project needs are still not installed: ${missing[*]}" >&2
    echo "Install them (apt-get install ${missing[*]}) and run again." >&2
    return 1
  fi
}

# Configures (the arguments are added to cmake's) and builds $NIMBARA_BUILD: everything, or
# the one target $NIMBARA_TARGET names.
nimbara_build() {
  local werror=OFF
  # CI needs no debug information: without it the test programs take far less disk
  # and link faster.
  local buildtype=RelWithDebInfo
  if [ -n "${CI:-}" ]; then werror=ON; buildtype=Release; fi
  export CCACHE_BASEDIR="$NIMBARA_ROOT"
  export CCACHE_NOHASHDIR=1
  # Precompiled headers are cacheable only with these relaxations.
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  local jobs
  jobs="${NIMBARA_JOBS:-$(nproc)}"
  if [ ! -f "$NIMBARA_BUILD/build.ninja" ]; then
    cmake -S "$NIMBARA_ROOT" -B "$NIMBARA_BUILD" -G Ninja -DNIMBARA_WERROR="$werror" \
      -DCMAKE_BUILD_TYPE="$buildtype" "$@" >/dev/null
  else
    cmake "$NIMBARA_BUILD" -DNIMBARA_WERROR="$werror" "$@" >/dev/null
  fi
  # Automoc does not notice a header added after its last run: when the set of files
  # changed, make it scan again.
  local listing
  listing="$(cd "$NIMBARA_ROOT" && find src tests bench -name '*.h' -o -name '*.cpp' | sort | md5sum)"
  if [ "$listing" != "$(cat "$NIMBARA_BUILD/.source-listing" 2>/dev/null)" ]; then
    find "$NIMBARA_BUILD" -path '*_autogen/timestamp' -delete
    echo "$listing" > "$NIMBARA_BUILD/.source-listing"
  fi
  cmake --build "$NIMBARA_BUILD" -j "$jobs" ${NIMBARA_TARGET:+--target "$NIMBARA_TARGET"}
}
