#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Orvessa needs.
# Idempotent: packages already present are skipped, and the package lists are
# refreshed at most once per run. Extra package names given as arguments are
# installed too (tools/train/setup.sh adds what training needs).
set -euo pipefail

packages=(
  # toolchain and build
  build-essential cmake ninja-build pkg-config git clang-14 libclang-rt-14-dev
  # style checks (scripts/lint.sh)
  clang-format-14 clang-tidy-14
  # libraries
  libicu-dev libpcre2-dev nlohmann-json3-dev libmupdf-dev libcairo2-dev libpango1.0-dev
  # the libraries that Debian's static MuPDF needs at link time (its package names none)
  libjpeg-dev libopenjp2-7-dev libjbig2dec0-dev libgumbo-dev libmujs-dev
  qt6-base-dev libcli11-dev libeigen3-dev libopenblas-dev
  # Word documents (restoring an AI's answer written as DOCX)
  libzip-dev libpugixml-dev
  # Qt's own Turkish texts (standard buttons: "Tamam", "İptal")
  qt6-translations-l10n
  # text recognition of scanned pages, with its Turkish data
  libtesseract-dev tesseract-ocr-tur
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 poppler-utils xvfb xauth strace
  # fonts for the PDF writer
  fonts-liberation2 fonts-dejavu-core fontconfig
)
packages+=("$@")
if [ "${ORVESSA_WINDOWS_TESTS:-1}" = 1 ]; then
  # the Windows layer is cross-built and run under Wine by the tests
  packages+=(g++-mingw-w64-x86-64 wine wine64)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi
