#!/usr/bin/env bash
# Builds the PDFs of the test corpus from their sources with real producers and writes
# them to tests/fixtures/corpus/. The producers come from install-producers.sh.
#
#   pdflatex    tez_ot1 (Turkish babel, OT1), bulten_t1 (T1, two columns, hyphenation)
#   XeLaTeX     vekaletname (fontspec, Liberation Serif: CID TrueType fonts, Identity-H)
#   LibreOffice fatura, dilekce, formlar, tutanak, epikriz (flat ODT written by sources/fodt.py)
#   LibreOffice Calc  bordro (flat ODS written by sources/bordro.py, a landscape payroll sheet)
#   pandoc + LibreOffice  ozgecmis, kira (Markdown -> DOCX -> PDF)
#   pandoc + XeLaTeX      karar (Markdown -> LaTeX -> PDF, Liberation Serif)
#   Chromium    hesap_ozeti, personel_listesi (HTML printed to PDF)
#   wkhtmltopdf yazisma (HTML e-mail thread printed with Qt WebKit)
#   scan        tarama (a LibreOffice page rendered at 150 dpi, rotated 1 degree, img2pdf)
#   mixed       karma (three LibreOffice pages, the second replaced by its scan)
#
# usage: tools/corpus/make-corpus.sh [NAME...]     (no name: every document)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/sources"
out="$(cd "$here/../.." && pwd)/tests/fixtures/corpus"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Fixed dates inside the PDFs, so that a rebuild changes only what the sources change.
export SOURCE_DATE_EPOCH=1735689600 FORCE_SOURCE_DATE=1 TZ=UTC

latex() { # NAME: two runs are not needed, the documents hold no references
  pdflatex -interaction=nonstopmode -halt-on-error -output-directory "$work" "$src/$1.tex" >"$work/$1.latex.log" ||
    { tail -20 "$work/$1.latex.log" >&2; exit 1; }
  cp "$work/$1.pdf" "$out/$1.pdf"
}

xelatex_pdf() { # NAME; run inside the work folder, whose name would otherwise go into the PDF's ID
  (cd "$work" && xelatex -interaction=nonstopmode -halt-on-error "$src/$1.tex" >"$work/$1.latex.log") ||
    { tail -20 "$work/$1.latex.log" >&2; exit 1; }
  cp "$work/$1.pdf" "$out/$1.pdf"
}

office_pdf() { # FILE (.fodt, .fods or .docx) -> $work/NAME.pdf
  soffice --headless --norestore "-env:UserInstallation=file://$work/lo-profile" \
    --convert-to pdf --outdir "$work" "$1" >/dev/null
}

fodt() { # NAME -> $work/NAME.pdf, and the reader's text to $out/NAME.txt
  python3 "$src/fodt.py" "$src/$1.markup" "$work/$1.fodt"
  python3 "$src/fodt.py" --text "$src/$1.markup" "$out/$1.txt"
  office_pdf "$work/$1.fodt"
}

scan_page() { # PDF PAGE OUT.pdf: the page as a slightly rotated grey image, 150 dpi
  pdftoppm -f "$2" -l "$2" -r 150 -gray -png -singlefile "$1" "$work/scan"
  convert "$work/scan.png" -background white -rotate 1 -quality 80 "$work/scan.jpg"
  img2pdf --imgsize 150dpi --pagesize A4 --fit into -o "$3" "$work/scan.jpg"
}

build() {
  case "$1" in
  tez_ot1 | bulten_t1) latex "$1" ;;
  vekaletname) xelatex_pdf "$1" ;;
  fatura | dilekce | formlar | tutanak | epikriz)
    fodt "$1"
    cp "$work/$1.pdf" "$out/$1.pdf"
    ;;
  bordro)
    python3 "$src/bordro.py" "$work/bordro.fods"
    python3 "$src/bordro.py" --text "$out/bordro.txt"
    office_pdf "$work/bordro.fods"
    cp "$work/bordro.pdf" "$out/bordro.pdf"
    ;;
  ozgecmis | kira)
    pandoc "$src/$1.md" -o "$work/$1.docx"
    office_pdf "$work/$1.docx"
    cp "$work/$1.pdf" "$out/$1.pdf"
    ;;
  karar)
    # pandoc runs XeLaTeX in a temporary folder of its own, whose random name goes into the
    # PDF's ID: a rebuild changes that ID (and the PDF's bytes), not its text.
    (cd "$work" && pandoc "$src/$1.md" -o "$work/$1.pdf" --pdf-engine=xelatex) ||
      { echo "pandoc failed: $1" >&2; exit 1; }
    cp "$work/$1.pdf" "$out/$1.pdf"
    ;;
  hesap_ozeti | personel_listesi)
    chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync "--user-data-dir=$work/chromium-profile" \
      --no-pdf-header-footer "--print-to-pdf=$out/$1.pdf" "file://$src/$1.html" 2>/dev/null
    ;;
  yazisma)
    # Debian's wkhtmltopdf is built on unpatched Qt: no headers or footers, no X server needed
    # with the offscreen platform. It writes the time of the run and its fonts in no fixed
    # order, so a rebuild changes the PDF's bytes though not its text.
    QT_QPA_PLATFORM=offscreen wkhtmltopdf -q --page-size A4 --margin-top 15mm --margin-bottom 15mm \
      --margin-left 16mm --margin-right 16mm --encoding utf-8 "$src/$1.html" "$out/$1.pdf" 2>/dev/null
    ;;
  tarama)
    fodt tarama
    scan_page "$work/tarama.pdf" 1 "$out/tarama.pdf"
    ;;
  karma)
    fodt karma
    scan_page "$work/karma.pdf" 2 "$work/karma-2.pdf"
    pdfseparate -f 1 -l 1 "$work/karma.pdf" "$work/karma-1.pdf"
    pdfseparate -f 3 -l 3 "$work/karma.pdf" "$work/karma-3.pdf"
    pdfunite "$work/karma-1.pdf" "$work/karma-2.pdf" "$work/karma-3.pdf" "$out/karma.pdf"
    ;;
  *)
    echo "unknown document: $1" >&2
    exit 2
    ;;
  esac
  echo "$out/$1.pdf"
}

names=("$@")
[ ${#names[@]} -gt 0 ] || names=(tez_ot1 bulten_t1 vekaletname fatura dilekce formlar tutanak epikriz bordro ozgecmis kira karar hesap_ozeti personel_listesi yazisma tarama karma)
for name in "${names[@]}"; do build "$name"; done
