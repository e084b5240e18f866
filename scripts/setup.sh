#!/usr/bin/env bash
# Installs what Quillary needs to build and test on Debian 12, only what is
# missing; then configures and builds. Usage: scripts/setup.sh BUILD_DIR [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake qt6-base-dev libqpdf-dev libjpeg62-turbo-dev zlib1g-dev libgl-dev fonts-liberation2
          fonts-crosextra-carlito fonts-crosextra-caladea fonts-noto-core fonts-noto-cjk
          clang libclang-rt-14-dev libbenchmark-dev poppler-utils)
scripts/install-missing.sh "${packages[@]}"

build_dir=${1:?build folder}
shift
cmake -S . -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
