#!/usr/bin/env bash
# Set-up, build, test and demo in one place, for a fresh Debian machine.
#   ./build.sh test   install what is missing, build, run every test (normal build, then
#                     AddressSanitizer + UndefinedBehaviorSanitizer build)
#   ./build.sh demo   install what is missing, build, run the demo replenishment run
#                     (--postgres: in a throw-away PostgreSQL server that it leaves running)
#   ./build.sh build  install what is missing and build (build/)
#   ./build.sh bench  build and run the benchmarks
#   ./build.sh package
#                     build in Release (build-package/) and make the Debian packages
#                     build-package/orvane-batch_<version>_amd64.deb (the server) and
#                     orvane-batch-gui_<version>_amd64.deb (its windows)
#   ./build.sh fuzz [SECONDS]
#                     build the fuzz targets with clang (build-fuzz/) and run each for
#                     SECONDS (default 60); findings land in build-fuzz/findings/<target>/
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

PACKAGES=(cmake ninja-build g++ pkg-config libsqlite3-dev unixodbc-dev libsqliteodbc
  libsimpleini-dev libicu-dev libopencc-dev qt6-base-dev fonts-wqy-zenhei libgtest-dev
  libgmock-dev libcli11-dev libfmt-dev libcpp-httplib-dev nlohmann-json3-dev
  chromium-headless-shell clang libclang-rt-14-dev postgresql odbc-postgresql groff-base
  dpkg-dev file systemd logrotate faketime util-linux)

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

usage() {
  cat <<'EOF_USAGE'
usage: ./build.sh [test|demo|build|bench|package|fuzz [SECONDS]|--help]
  test   install what is missing, build, run every test (normal build in build/, then
         AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/); the default
  demo   install what is missing, build, run the demo replenishment run (arguments after
         demo go to batchsvr demo, for example --items 500; --postgres runs it in a
         throw-away PostgreSQL server that it leaves running)
  build  install what is missing and build (build/)
  bench  build in Release and run the benchmarks
  package  build in Release (build-package/) and make the Debian packages
         build-package/orvane-batch_<version>_amd64.deb (the server) and
         build-package/orvane-batch-gui_<version>_amd64.deb (its windows)
  fuzz   build the fuzz targets with clang (build-fuzz/) and run each for SECONDS (default
         60); findings land in build-fuzz/findings/<target>/
ORV_JOBS caps the parallel jobs (default: the number of processors).
EOF_USAGE
}

# A word the script does not know is named, never passed over: a mistyped command would
# otherwise do nothing or something else without a word.
refuse() {  # message
  echo "$1" >&2
  usage >&2
  exit 2
}
cmd=${1:-test}
case "$cmd" in
  -h|--help|help|build|test|package|bench)
    [ $# -le 1 ] || refuse "unknown word after $cmd: $2"
    ;;
  fuzz)
    [ $# -le 2 ] || refuse "unknown word after fuzz ${2}: $3"
    ;;
  demo) ;;  # the rest goes to batchsvr demo, which names what it does not take
  *) refuse "unknown command: $cmd" ;;
esac
case "$cmd" in
  -h|--help|help)
    usage
    ;;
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
  package)
    install_packages
    configure_build build-package -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF
    (cd build-package && cpack -G DEB)
    ;;
  bench)
    install_packages
    configure_build build -DCMAKE_BUILD_TYPE=Release
    for b in "$ROOT"/build/bin/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  fuzz)
    seconds=${2:-60}
    case "$seconds" in ''|*[!0-9]*) echo "usage: ./build.sh fuzz [SECONDS]" >&2; exit 2;; esac
    install_packages
    cmake -S "$ROOT" -B build-fuzz -G Ninja -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCH=OFF \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build-fuzz -j "$(build_jobs)" --target fuzz_targets
    run_fuzzer() {  # name
      local name=$1 out=build-fuzz/findings/$1
      mkdir -p "build-fuzz/corpus/$name" "$out" build-fuzz/tmp
      rm -f "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-*
      # New inputs go into build-fuzz/corpus; the tree's seeds and regressions are only read.
      # A target without regressions has no such folder, which the fuzzer would not start on.
      local inputs=("build-fuzz/corpus/$name" "fuzz/$name/corpus")
      [ -d "fuzz/$name/regressions" ] && inputs+=("fuzz/$name/regressions")
      TMPDIR="$ROOT/build-fuzz/tmp" LC_ALL=C.UTF-8 "build-fuzz/bin/fuzz_$name" -max_total_time="$seconds" \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/" \
        "${inputs[@]}" >"$out/log.txt" 2>&1
    }
    names=()
    for f in fuzz/*/; do [ -d "$f/corpus" ] && names+=("$(basename "$f")"); done
    echo "== fuzzing ${names[*]} for ${seconds} s each, $(build_jobs) at a time"
    running=0
    for name in "${names[@]}"; do
      run_fuzzer "$name" &
      running=$((running + 1))
      if [ "$running" -ge "$(build_jobs)" ]; then wait -n || true; running=$((running - 1)); fi
    done
    wait || true
    failed=0
    for name in "${names[@]}"; do
      out=build-fuzz/findings/$name
      runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log.txt" | grep -o '[0-9]*$' || echo "?")
      found=$(ls "$out" | grep -E '^(crash|leak|timeout|oom)-' || true)
      if [ -n "$found" ]; then
        failed=1
        echo "$name: FINDING after ${runs} runs: $out/$found (log: $out/log.txt)"
        echo "  mend it, then copy the input into fuzz/$name/regressions/ so that ./build.sh test replays it"
      elif [ "$runs" = "?" ]; then
        failed=1
        echo "$name: did not run (log: $out/log.txt)"
      else
        echo "$name: no finding in ${runs} runs"
      fi
    done
    exit $failed
    ;;
esac
