#!/usr/bin/env bash
# Builds every configuration and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_deps.sh
cmake --workflow --preset default
cmake --workflow --preset windows
cmake --workflow --preset aarch64
cmake --workflow --preset sanitize
