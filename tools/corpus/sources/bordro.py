#!/usr/bin/env python3
"""Writes the monthly payroll of a small textile firm as a flat OpenDocument spreadsheet
(.fods), for LibreOffice Calc to export as PDF: one landscape sheet, cell borders, amounts
as numbers in the Turkish format with the net pay and the totals as formulas, dates as
dates, IBANs wrapped inside their cells; the notes and signatures begin a second page at a
manual row break.

usage: bordro.py OUT.fods
       bordro.py --text OUT.txt     the words a reader sees: each sheet row on one line
"""
import sys
from decimal import ROUND_HALF_UP, Decimal
from xml.sax.saxutils import escape

FIRM = "ÇINARLI TEKSTİL SANAYİ VE TİCARET LTD. ŞTİ."
HEADER = [
    "Adres: Sümer Mahallesi 2471. Sokak No: 18 Merkezefendi/Denizli · Tel: 0258 371 46 20",
    "SGK İşyeri Sicil No: 2 1392 01 01 1093847 020 09 41 000",
    "Vergi Dairesi / VKN: Pamukkale Vergi Dairesi / 2621052187",
]
TITLE = "AYLIK ÜCRET BORDROSU · Dönem: Aralık 2026"
PERIOD = "Bordro Dönemi: 01.12.2026 - 31.12.2026 · Ödeme Tarihi: 05.01.2027"
COLUMNS = ["Sıra No", "Adı Soyadı", "T.C. Kimlik No", "Görevi", "İşe Giriş Tarihi",
           "Brüt Ücret (TL)", "SGK İşçi Payı (%14 + %1)", "Gelir Vergisi (TL)",
           "Damga Vergisi (TL)", "Net Ücret (TL)", "IBAN"]
WIDTHS = ["1.1cm", "3.3cm", "2.3cm", "3.2cm", "2.0cm", "2.2cm", "2.2cm", "2.1cm", "2.0cm",
          "2.2cm", "4.4cm"]

# name, TC number, job, start date (ISO), gross pay, IBAN (as typed in: with or without
# spaces; those with spaces wrap in their cell)
STAFF = [
    ("Umut Öztürk", "37286004842", "Üretim Şefi", "2016-03-14", "61250.00",
     "TR36 0001 5089 1695 3173 1817 87"),
    ("Bahar Demirel", "39071023038", "Muhasebe Elemanı", "2021-09-06", "39436.00",
     "TR36 0001 5092 2884 7820 7930 07"),
    ("ÇAĞRI DEMİR", "83679388754", "Dokuma Operatörü", "2019-02-11", "36400.00",
     "TR540001508297400793222914"),
    ("Ayşe Nur Kaya", "58109271586", "Kalite Kontrol Sorumlusu", "2018-07-02", "48900.00",
     "TR93 0001 5067 9448 5450 6254 82"),
    ("Mehmet Ali Yurtsever", "87502771478", "Boyahane Ustası", "2012-05-21", "52300.00",
     "TR06 0001 5040 2453 3049 5052 77"),
    ("ZELİHA TOSUN", "96644437104", "Konfeksiyon İşçisi", "2023-01-09", "33030.00",
     "TR110001509286529054571694"),
    ("Hakan Gezer", "17478285372", "Forklift Operatörü", "2020-10-19", "37850.00",
     "TR53 0001 5099 6006 7531 3883 59"),
    ("Emine Sarıkaya", "27924002040", "Konfeksiyon İşçisi", "2024-04-01", "33030.00",
     "TR57 0001 5012 8124 5893 7434 58"),
    ("Osman Karakuş", "59046659666", "Depo Sorumlusu", "2026-12-15", "19030.00",
     "TR210001500744380889684315"),
    ("Sinem Avşar", "43561545542", "Muhasebe ve Bordro Sorumlusu", "2017-11-13", "55600.00",
     "TR07 0001 5026 6223 6655 0051 74"),
    ("İLKER BAYINDIR", "26986696440", "Bakım Teknisyeni", "2022-06-27", "42750.00",
     "TR900001509267548607966925"),
]

NOTES = [
    "Açıklamalar:",
    "1. SGK işçi payı %14, işsizlik sigortası işçi payı %1 olarak hesaplanmıştır. Asgari ücrete "
    "isabet eden gelir vergisi ve damga vergisi istisnası uygulanmıştır.",
    "2. Bahar Demirel 08.12.2026 - 12.12.2026 tarihleri arasında 5 gün ücretsiz izin kullanmıştır; "
    "Demirel'in brüt ücreti 25 gün üzerinden hesaplanmıştır.",
    "3. Osman Karakuş 15.12.2026 tarihinde işe başlamış olup ücreti 17 gün üzerinden "
    "hesaplanmıştır. Ayşe Nur Kaya'nın 12 saatlik fazla mesai ücreti brüt ücretine dahildir.",
    "4. Net ücretler 05.01.2027 tarihinde Türkiye Vakıflar Bankası T.A.O. Denizli Sanayi Şubesi "
    "nezdindeki maaş hesaplarına ödenecektir.",
]
SIGNATURES = [
    ("Hazırlayan", "Onaylayan", "Mali Müşavir"),
    ("Sinem Avşar", "Ertan Çınarlı", "SMMM Gönül Yüksel"),
    ("Muhasebe ve Bordro Sorumlusu", "Şirket Müdürü", "Yüksel Mali Müşavirlik Bürosu"),
    ("İmza:", "İmza / Kaşe:", "Tel: 0258 264 31 75"),
    ("", "", "gonul.yuksel@yukselmusavirlik.com.tr"),
]

CENT = Decimal("0.01")
MIN_WAGE = Decimal("33030.00")
# The income tax and stamp duty that fall on the minimum wage are exempt.
TAX_EXEMPT = (MIN_WAGE * Decimal("0.85") * Decimal("0.15")).quantize(CENT, ROUND_HALF_UP)
STAMP_EXEMPT = (MIN_WAGE * Decimal("0.00759")).quantize(CENT, ROUND_HALF_UP)


def pay(gross):
    gross = Decimal(gross)
    sgk = (gross * Decimal("0.15")).quantize(CENT, ROUND_HALF_UP)
    tax = max(Decimal(0), ((gross - sgk) * Decimal("0.15")).quantize(CENT, ROUND_HALF_UP) - TAX_EXEMPT)
    stamp = max(Decimal(0), (gross * Decimal("0.00759")).quantize(CENT, ROUND_HALF_UP) - STAMP_EXEMPT)
    return [gross, sgk, tax, stamp, gross - sgk - tax - stamp]


def tl(amount):
    whole, cents = f"{amount:,.2f}".split(".")
    return whole.replace(",", ".") + "," + cents


def date_tr(iso):
    y, m, d = iso.split("-")
    return f"{d}.{m}.{y}"


def rows():
    """The sheet, row by row: a list of (kind, cells)."""
    out = [("firm", [FIRM])] + [("head", [line]) for line in HEADER]
    out += [("empty", []), ("title", [TITLE]), ("period", [PERIOD]), ("empty", [])]
    out.append(("columns", COLUMNS))
    totals = [Decimal(0)] * 5
    for number, (name, tckn, job, start, gross, iban) in enumerate(STAFF, 1):
        amounts = pay(gross)
        totals = [a + b for a, b in zip(totals, amounts)]
        out.append(("staff", [number, name, tckn, job, start] + amounts + [iban]))
    out.append(("total", ["TOPLAM (11 personel)"] + totals))
    out.append(("page", []))
    out += [("note", [line]) for line in NOTES]
    out.append(("empty", []))
    out += [("sign", list(cells)) for cells in SIGNATURES]
    return out


def text():
    lines = []
    for kind, cells in rows():
        if kind == "page":
            lines.append("Sayfa 1 / 2")
        if kind in ("empty", "page"):
            continue
        if kind == "staff":
            cells = [str(cells[0]), cells[1], cells[2], cells[3], date_tr(cells[4])] + \
                    [tl(a) for a in cells[5:10]] + [cells[10]]
        elif kind == "total":
            cells = [cells[0]] + [tl(a) for a in cells[1:]]
        lines.append(" ".join(c for c in cells if c))
    lines.append("Sayfa 2 / 2")
    return "\n".join(lines) + "\n"


HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:font-face-decls>
 <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'"/>
</office:font-face-decls>
<office:styles>
 <number:number-style style:name="N2" number:language="tr" number:country="TR">
  <number:number number:decimal-places="2" number:min-decimal-places="2"
   number:min-integer-digits="1" number:grouping="true"/>
 </number:number-style>
 <number:date-style style:name="D1" number:language="tr" number:country="TR">
  <number:day number:style="long"/><number:text>.</number:text>
  <number:month number:style="long"/><number:text>.</number:text>
  <number:year number:style="long"/>
 </number:date-style>
 <style:default-style style:family="table-cell">
  <style:table-cell-properties style:vertical-align="middle"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="8pt"
   fo:language="tr" fo:country="TR"/>
 </style:default-style>
 <style:style style:name="Default" style:family="table-cell"/>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="29.7cm" fo:page-height="21cm"
   style:print-orientation="landscape" fo:margin-top="1.2cm" fo:margin-bottom="1cm"
   fo:margin-left="1.2cm" fo:margin-right="1.2cm" style:print="objects charts drawings zero-values"
   style:print-page-order="ttb" style:scale-to="100%"/>
  <style:footer-style><style:header-footer-properties fo:min-height="0.6cm"/></style:footer-style>
 </style:page-layout>
{columns}
 <style:style style:name="ro" style:family="table-row">
  <style:table-row-properties style:row-height="0.45cm" fo:break-before="auto"/>
 </style:style>
 <style:style style:name="ro_page" style:family="table-row">
  <style:table-row-properties style:row-height="0.45cm" fo:break-before="page"/>
 </style:style>
 <style:style style:name="ro_firm" style:family="table-row">
  <style:table-row-properties style:row-height="0.6cm" fo:break-before="auto"/>
 </style:style>
 <style:style style:name="ro_two" style:family="table-row">
  <style:table-row-properties style:row-height="0.8cm" fo:break-before="auto"/>
 </style:style>
 <style:style style:name="ce_firm" style:family="table-cell" style:parent-style-name="Default">
  <style:text-properties fo:font-size="12pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="ce_head" style:family="table-cell" style:parent-style-name="Default">
  <style:text-properties fo:font-size="9pt"/>
 </style:style>
 <style:style style:name="ce_title" style:family="table-cell" style:parent-style-name="Default">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-size="11pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="ce_period" style:family="table-cell" style:parent-style-name="Default">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-size="9pt"/>
 </style:style>
 <style:style style:name="ce_col" style:family="table-cell" style:parent-style-name="Default">
  <style:table-cell-properties fo:border="0.06pt solid #000000" fo:background-color="#d9d9d9"
   fo:wrap-option="wrap" fo:padding="0.05cm"/>
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="ce_txt" style:family="table-cell" style:parent-style-name="Default">
  <style:table-cell-properties fo:border="0.06pt solid #000000" fo:wrap-option="wrap"
   fo:padding="0.05cm"/>
 </style:style>
 <style:style style:name="ce_mid" style:family="table-cell" style:parent-style-name="Default">
  <style:table-cell-properties fo:border="0.06pt solid #000000" fo:padding="0.05cm"/>
  <style:paragraph-properties fo:text-align="center"/>
 </style:style>
 <style:style style:name="ce_date" style:family="table-cell" style:parent-style-name="Default"
  style:data-style-name="D1">
  <style:table-cell-properties fo:border="0.06pt solid #000000" fo:padding="0.05cm"/>
  <style:paragraph-properties fo:text-align="center"/>
 </style:style>
 <style:style style:name="ce_num" style:family="table-cell" style:parent-style-name="Default"
  style:data-style-name="N2">
  <style:table-cell-properties fo:border="0.06pt solid #000000" fo:padding="0.05cm"/>
 </style:style>
 <style:style style:name="ce_totl" style:family="table-cell" style:parent-style-name="Default">
  <style:table-cell-properties fo:border="0.06pt solid #000000" fo:background-color="#f2f2f2"
   fo:padding="0.05cm"/>
  <style:paragraph-properties fo:text-align="end"/>
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="ce_totn" style:family="table-cell" style:parent-style-name="Default"
  style:data-style-name="N2">
  <style:table-cell-properties fo:border="0.06pt solid #000000" fo:background-color="#f2f2f2"
   fo:padding="0.05cm"/>
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="ce_note" style:family="table-cell" style:parent-style-name="Default">
  <style:table-cell-properties fo:wrap-option="wrap"/>
 </style:style>
 <style:style style:name="ce_sign" style:family="table-cell" style:parent-style-name="Default">
  <style:paragraph-properties fo:text-align="center"/>
 </style:style>
 <style:style style:name="ce_signb" style:family="table-cell" style:parent-style-name="Default">
  <style:paragraph-properties fo:text-align="center"/>
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
</office:automatic-styles>
<office:master-styles>
 <style:master-page style:name="Default" style:page-layout-name="pm1">
  <style:header style:display="false"/>
  <style:footer>
   <style:region-center><text:p>Sayfa <text:page-number>1</text:page-number> / <text:page-count>1</text:page-count></text:p></style:region-center>
  </style:footer>
 </style:master-page>
</office:master-styles>
<office:body>
<office:spreadsheet>
<table:table table:name="Aralık 2026" table:print="true">
"""
TAIL = """</table:table>
</office:spreadsheet>
</office:body>
</office:document>
"""
LAST = len(COLUMNS)


def cell(style, content="", span=1, **attrs):
    extra = "".join(f' {k.replace("_", ":", 1).replace("_", "-")}="{v}"' for k, v in attrs.items())
    if span > 1:
        extra += f' table:number-columns-spanned="{span}"'
    body = f"<text:p>{escape(content)}</text:p>" if content != "" else ""
    xml = f'<table:table-cell table:style-name="{style}"{extra}>{body}</table:table-cell>'
    return xml + '<table:covered-table-cell/>' * (span - 1)


def number(style, value, formula=None):
    attrs = {"office_value-type": "float", "office_value": f"{value}"}
    if formula:
        attrs["table_formula"] = formula
    return cell(style, tl(value), **attrs)


def fods():
    out = [HEAD.replace("{columns}", "\n".join(
        f' <style:style style:name="co{i}" style:family="table-column">'
        f'<style:table-column-properties style:column-width="{w}"/></style:style>'
        for i, w in enumerate(WIDTHS)))]
    out += [f'<table:table-column table:style-name="co{i}"/>' for i in range(LAST)]
    index = 0
    for kind, cells in rows():
        index += 1
        r = index  # sheet row number, for the formulas
        height = {"firm": "ro_firm", "columns": "ro_two", "staff": "ro_two",
                  "page": "ro_page"}.get(kind, "ro")
        out.append(f'<table:table-row table:style-name="{height}">')
        if kind in ("firm", "head", "title", "period", "note"):
            style = {"firm": "ce_firm", "head": "ce_head", "title": "ce_title",
                     "period": "ce_period", "note": "ce_note"}[kind]
            out.append(cell(style, cells[0], span=LAST))
        elif kind == "columns":
            out += [cell("ce_col", c) for c in cells]
        elif kind == "staff":
            no, name, tckn, job, start, gross, sgk, tax, stamp, net, iban = cells
            out.append(cell("ce_mid", str(no), office_value_type="float", office_value=no))
            out.append(cell("ce_txt", name))
            out.append(cell("ce_mid", tckn, office_value_type="string"))
            out.append(cell("ce_txt", job))
            out.append(cell("ce_date", date_tr(start), office_value_type="date",
                            office_date_value=start))
            out += [number("ce_num", a) for a in (gross, sgk, tax, stamp)]
            out.append(number("ce_num", net, f"of:=[.F{r}]-[.G{r}]-[.H{r}]-[.I{r}]"))
            out.append(cell("ce_txt", iban))
        elif kind == "total":
            first = r - len(STAFF)
            out.append(cell("ce_totl", cells[0], span=5))
            for column, amount in zip("FGHIJ", cells[1:]):
                out.append(number("ce_totn", amount,
                                  f"of:=SUM([.{column}{first}:.{column}{r - 1}])"))
            out.append(cell("ce_totn"))
        elif kind in ("empty", "page"):
            out.append(cell("Default"))
        elif kind == "sign":
            style = "ce_signb" if cells[0] == "Hazırlayan" else "ce_sign"
            out.append(cell(style, cells[0], span=4))
            out.append(cell(style, cells[1], span=3))
            out.append(cell(style, cells[2], span=4))
        out.append("</table:table-row>")
    out.append(TAIL)
    return "\n".join(out)


def main(argv):
    if argv[:1] == ["--text"]:
        with open(argv[1], "w", encoding="utf-8") as stream:
            stream.write(text())
    else:
        with open(argv[0], "w", encoding="utf-8") as stream:
            stream.write(fods())


if __name__ == "__main__":
    main(sys.argv[1:])
