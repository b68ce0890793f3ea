#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need, where missing.
set -euo pipefail

packages=(cmake ninja-build g++ python3 libgtest-dev libbenchmark-dev
          clang libclang-rt-14-dev util-linux faketime libdivide-dev
          g++-mingw-w64-x86-64-posix wine wine64)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "install_deps.sh: missing packages: ${missing[*]} (run as root to install)" >&2
  exit 1
fi
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
