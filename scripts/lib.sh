# Shared by scripts/run and scripts/test: package list and installation.
# shellcheck shell=bash

ORV_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  librtaudio-dev libasound2-dev libpulse-dev libsndfile1-dev libsamplerate0-dev libsoxr-dev libfftw3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  pulseaudio pulseaudio-utils
  fonts-liberation2 fonts-dejavu-core
  desktop-file-utils appstream
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs only what is missing, so a second run costs one dpkg query.
install_packages() {
  local missing=()
  local p
  for p in "${ORV_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# configure_and_build PRESET [extra cmake args...]
configure_and_build() {
  local preset=$1; shift
  if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" "$@" >/dev/null
  elif [ $# -gt 0 ]; then
    cmake --preset "$preset" "$@" >/dev/null
  fi
  cmake --build --preset "$preset" -- -j"$(nproc)"
}
