#!/usr/bin/env bash
# Installs, from Debian's packages, what building and testing DRUX needs and
# this machine lacks; does nothing when everything is there.  `make demo` and
# `make test` run it first, so that both work on a fresh machine.
#
#   scripts/install_dependencies.sh demo     the demo only: the compilers, CMake,
#                                            make, zlib, Node.js with npm and wabt
#                                            (the TeX engine is built from npm's
#                                            WebAssembly with wasm2c) and
#                                            rsvg-convert for the pictures
#   scripts/install_dependencies.sh          the build and every test
#   scripts/install_dependencies.sh fuzz     also clang with libFuzzer
set -euo pipefail

missing=()
need() {  # need PACKAGE TEST...: PACKAGE is missing when the test fails
  local package=$1
  shift
  if ! "$@" >/dev/null 2>&1; then missing+=("$package"); fi
}
have_file() { compgen -G "$1" >/dev/null; }

need g++ command -v g++
need gcc command -v gcc
need cmake command -v cmake
need make command -v make
need zlib1g-dev test -f /usr/include/zlib.h
need nodejs command -v node
need npm command -v npm
need wabt test -f /usr/share/wabt/wasm2c/wasm-rt-impl.c
need librsvg2-bin command -v rsvg-convert
if [ "${1:-}" != demo ]; then
  need libgtest-dev have_file '/usr/lib/*/cmake/GTest/GTestConfig.cmake'
  need nlohmann-json3-dev test -f /usr/include/nlohmann/json.hpp
  need python3 command -v python3
  need qpdf command -v qpdf
  need poppler-utils command -v pdftotext
  need man-db command -v man
  need chromium test -x /usr/bin/chromium
  need neovim command -v nvim
  need clangd command -v clangd
fi
if [ "${1:-}" = fuzz ]; then
  fuzzer_probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }'
  probe=$(mktemp)
  if ! echo "$fuzzer_probe" | clang++ -x c++ -fsanitize=fuzzer - -o "$probe" >/dev/null 2>&1; then
    missing+=(clang libclang-rt-dev)
  fi
  rm -f "$probe"
fi
# GoogleTest's CMake files may also live outside the multiarch directory.
if [ -f /usr/lib/cmake/GTest/GTestConfig.cmake ]; then
  missing=("${missing[@]/libgtest-dev}")
fi

# The plain format's hyphenation patterns come from the archive of Debian's
# 9base, which the build downloads (apt-get download; nothing is installed):
# the package lists must know it.
stale_lists=
if command -v apt-cache >/dev/null && ! apt-cache show 9base >/dev/null 2>&1; then stale_lists=yes; fi

packages=()
for p in "${missing[@]}"; do [ -n "$p" ] && packages+=("$p"); done
[ ${#packages[@]} -eq 0 ] && [ -z "$stale_lists" ] && exit 0

sudo=
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    if [ ${#packages[@]} -eq 0 ]; then
      echo "Please run as root: apt-get update (for the hyphenation patterns of Debian's 9base)"
    else
      echo "Please install as root: apt-get install ${packages[*]}"
    fi
    exit 1
  fi
  sudo=sudo
fi
$sudo apt-get update -qq
[ ${#packages[@]} -eq 0 ] && exit 0
echo "Installing: ${packages[*]}"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${packages[@]}"
