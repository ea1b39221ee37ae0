# The start every benchmark script shares; sourced after `set -euo pipefail`.
#
#   bench_start BUILD_DIR WORK_NAME "TOOLS..." TARGET...
#
# Stops (exit 2) when a tool is missing, makes a Release build of the
# targets in BUILD_DIR (default build-bench/ in the repository), and moves
# into a fresh BUILD_DIR/WORK_NAME.  Sets repo, build and work, and for
# each target a variable of its name with the program's path ($druxcode).
bench_start() {
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${1:-$repo/build-bench}
  work=$build/$2
  local tool
  for tool in $3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (e.g. apt-get install -y ${tool##*/})"; exit 2; }
  done
  shift 3
  echo "== Release build in $build"
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 2 --target "$@" >/dev/null
  local target
  for target in "$@"; do printf -v "$target" '%s' "$build/bin/$target"; done
  rm -rf "$work"
  mkdir -p "$work"
  cd "$work"
}
