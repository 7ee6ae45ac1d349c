#!/usr/bin/env bash
# Set-up, build, test and demo in one place, for a fresh Debian machine.
#   ./build.sh test   install what is missing, build, run every test (normal build, then
#                     AddressSanitizer + UndefinedBehaviorSanitizer build)
#   ./build.sh demo   install what is missing, build, run the demo replenishment run
#   ./build.sh build  install what is missing and build (build/)
#   ./build.sh bench  build and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

PACKAGES=(cmake ninja-build g++ pkg-config libsqlite3-dev unixodbc-dev libsqliteodbc
  libsimpleini-dev libicu-dev libopencc-dev qt6-base-dev fonts-wqy-zenhei libgtest-dev
  libgmock-dev libcli11-dev libfmt-dev)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}) and run ./build.sh again." >&2
    exit 1
  fi
  echo "Installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ORV_JOBS caps the parallel jobs on a machine that is shared with other builds.
build_jobs() { echo "${ORV_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

configure_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(build_jobs)"
}

run_tests() {  # dir
  (cd "$1" && ctest --output-on-failure -j "$(build_jobs)" --timeout 600)
}

cmd=${1:-test}
case "$cmd" in
  build)
    install_packages
    configure_build build
    ;;
  test)
    install_packages
    echo "== normal build"
    configure_build build
    run_tests build
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
    configure_build build-asan -DORV_SANITIZE=ON -DORV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    ;;
  demo)
    install_packages
    configure_build build
    shift || true
    exec "$ROOT/build/bin/batchsvr" demo "$@"
    ;;
  bench)
    install_packages
    configure_build build -DCMAKE_BUILD_TYPE=Release
    for b in "$ROOT"/build/bin/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    echo "usage: ./build.sh test|demo|build|bench" >&2
    exit 2
    ;;
esac
