#!/usr/bin/env bash
# Installs the programs that make the PDFs of the test corpus (tests/fixtures/corpus).
# Only needed to rebuild the corpus with make-corpus.sh; the tests read the committed PDFs.
# pdflatex with Turkish babel (in texlive-lang-european) and T1 fonts (cm-super), XeLaTeX
# with fontspec (texlive-xetex) and the Liberation fonts, wkhtmltopdf,
# LibreOffice Writer and Calc, pandoc, Chromium, poppler's tools, img2pdf and ImageMagick.
set -euo pipefail

packages=(
  texlive-latex-base texlive-latex-recommended texlive-lang-european
  texlive-fonts-recommended cm-super
  texlive-xetex
  libreoffice-writer-nogui libreoffice-calc-nogui
  pandoc
  chromium
  wkhtmltopdf
  poppler-utils img2pdf imagemagick
  fonts-liberation2 fonts-dejavu-core fontconfig
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
"${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${packages[@]}"
