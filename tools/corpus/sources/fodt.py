#!/usr/bin/env python3
"""Writes a flat OpenDocument text (.fodt) from a small line markup, for LibreOffice to
export as PDF.

usage: fodt.py SOURCE.markup OUT.fodt
       fodt.py --text SOURCE.markup OUT.txt   the words a reader sees, page by page: header,
                                             body (table rows on one line), footer

Markup, one construct per line; paragraphs are separated by blank lines and the lines
of one paragraph are joined with a space:
  @header TEXT      a line of the page header (repeatable)
  @footer TEXT      a line of the page footer; {page} is the page number
  @plain            the next table has no borders (forms)
  ## TEXT           title, centred and large
  # TEXT            heading
  > TEXT            right-aligned paragraph
  ^ TEXT            centred paragraph
  |a|b|c|           a table row; consecutive rows form one table; |! starts a bold row
  ---               page break (an empty paragraph that starts the next page)
  **bold**          bold inside any text
"""
import sys
from xml.sax.saxutils import escape

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls>
 <style:font-face style:name="Liberation Sans" svg:font-family="'Liberation Sans'"/>
</office:font-face-decls>
<office:styles>
 <style:default-style style:family="paragraph">
  <style:paragraph-properties fo:margin-top="0cm" fo:margin-bottom="0.12cm"/>
  <style:text-properties style:font-name="Liberation Sans" fo:font-size="10pt"
   fo:language="tr" fo:country="TR"/>
 </style:default-style>
 <style:style style:name="Standard" style:family="paragraph"/>
 <style:style style:name="Title" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0.3cm"/>
  <style:text-properties fo:font-size="14pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Heading" style:family="paragraph">
  <style:paragraph-properties fo:margin-top="0.3cm" fo:margin-bottom="0.15cm"/>
  <style:text-properties fo:font-size="11.5pt" fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Right" style:family="paragraph">
  <style:paragraph-properties fo:text-align="end"/>
 </style:style>
 <style:style style:name="Center" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center"/>
 </style:style>
 <style:style style:name="Small" style:family="paragraph">
  <style:paragraph-properties fo:text-align="center" fo:margin-bottom="0cm"/>
  <style:text-properties fo:font-size="8pt"/>
 </style:style>
 <style:style style:name="Cell" style:family="paragraph">
  <style:paragraph-properties fo:margin-bottom="0cm"/>
  <style:text-properties fo:font-size="9pt"/>
 </style:style>
</office:styles>
<office:automatic-styles>
 <style:page-layout style:name="pm1">
  <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"
   fo:margin-top="1.2cm" fo:margin-bottom="1.2cm" fo:margin-left="2cm" fo:margin-right="2cm"/>
  <style:header-style><style:header-footer-properties fo:min-height="0cm" fo:margin-bottom="0.5cm"/></style:header-style>
  <style:footer-style><style:header-footer-properties fo:min-height="0cm" fo:margin-top="0.5cm"/></style:footer-style>
 </style:page-layout>
 <style:style style:name="Tbl" style:family="table">
  <style:table-properties style:width="17cm" table:align="margins"/>
 </style:style>
 <style:style style:name="Boxed" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.07cm" fo:border="0.5pt solid #000000"/>
 </style:style>
 <style:style style:name="Open" style:family="table-cell">
  <style:table-cell-properties fo:padding="0.07cm" fo:border="none"/>
 </style:style>
 <style:style style:name="B" style:family="text">
  <style:text-properties fo:font-weight="bold"/>
 </style:style>
 <style:style style:name="Break" style:family="paragraph" style:parent-style-name="Standard">
  <style:paragraph-properties fo:break-before="page"/>
 </style:style>
</office:automatic-styles>
"""


def inline(text):
    """Escapes text and turns **bold** into a bold span."""
    parts = text.split("**")
    out = []
    for i, part in enumerate(parts):
        part = escape(part)
        out.append(f'<text:span text:style-name="B">{part}</text:span>' if i % 2 else part)
    return "".join(out)


def header_footer(tag, lines):
    if not lines:
        return ""
    paras = "".join(
        '<text:p text:style-name="Small">'
        + inline(line).replace("{page}", '<text:page-number text:select-page="current"/>')
        + "</text:p>"
        for line in lines
    )
    return f"<style:{tag}>{paras}</style:{tag}>"


def table(rows, bordered, number):
    cell_style = "Boxed" if bordered else "Open"
    width = max(len(r[1]) for r in rows)
    out = [f'<table:table table:name="Tablo{number}" table:style-name="Tbl">',
           f'<table:table-column table:number-columns-repeated="{width}"/>']
    for bold, cells in rows:
        out.append("<table:table-row>")
        for cell in cells + [""] * (width - len(cells)):
            text = inline(f"**{cell}**" if bold and cell else cell)
            out.append(f'<table:table-cell table:style-name="{cell_style}" office:value-type="string">'
                       f'<text:p text:style-name="Cell">{text}</text:p></table:table-cell>')
        out.append("</table:table-row>")
    out.append("</table:table>")
    return "".join(out)


def convert(source):
    headers, footers, body = [], [], []
    paragraph, rows = [], []
    plain_next = False
    tables = 0

    def flush():
        nonlocal paragraph, rows, plain_next, tables
        if paragraph:
            body.append('<text:p text:style-name="Standard">'
                        + inline(" ".join(paragraph)) + "</text:p>")
            paragraph = []
        if rows:
            tables += 1
            body.append(table(rows, not plain_next, tables))
            rows, plain_next = [], False

    for raw in source.splitlines():
        line = raw.strip()
        if line.startswith("|"):
            if paragraph:
                flush()
            bold = line.startswith("|!")
            cells = [c.strip() for c in line.lstrip("|!").rstrip("|").split("|")]
            rows.append((bold, cells))
            continue
        if rows:
            flush()
        if not line:
            flush()
        elif line.startswith("@header "):
            headers.append(line[8:])
        elif line.startswith("@footer "):
            footers.append(line[8:])
        elif line == "@plain":
            flush()
            plain_next = True
        elif line == "---":
            flush()
            body.append('<text:p text:style-name="Break"/>')
        elif line.startswith(("## ", "# ", "> ", "^ ")):
            flush()
            mark, text = line.split(" ", 1)
            style = {"##": "Title", "#": "Heading", ">": "Right", "^": "Center"}[mark]
            body.append(f'<text:p text:style-name="{style}">{inline(text)}</text:p>')
        else:
            paragraph.append(line)
    flush()
    master = ('<office:master-styles><style:master-page style:name="Standard" '
              'style:page-layout-name="pm1">' + header_footer("header", headers)
              + header_footer("footer", footers) + "</style:master-page></office:master-styles>")
    return (HEAD + master + "<office:body><office:text>" + "\n".join(body)
            + "</office:text></office:body></office:document>\n")


def plain_text(source):
    """The reader's text; assumes every page ends at a --- line or at the end."""
    headers, footers, pages, lines = [], [], [], []
    paragraph = []

    def flush():
        if paragraph:
            lines.append(" ".join(paragraph))
            paragraph.clear()

    for raw in source.splitlines():
        line = raw.strip()
        if line.startswith("|"):
            flush()
            cells = [c.strip() for c in line.lstrip("|!").rstrip("|").split("|")]
            lines.append(" ".join(c for c in cells if c))
        elif not line or line == "@plain":
            flush()
        elif line.startswith("@header "):
            headers.append(line[8:])
        elif line.startswith("@footer "):
            footers.append(line[8:])
        elif line == "---":
            flush()
            pages.append(lines)
            lines = []
        elif line.startswith(("## ", "# ", "> ", "^ ")):
            flush()
            lines.append(line.split(" ", 1)[1])
        else:
            paragraph.append(line)
    flush()
    pages.append(lines)
    out = []
    for number, body in enumerate(pages, 1):
        page = headers + body + [f.replace("{page}", str(number)) for f in footers]
        out.extend(line.replace("**", "") for line in page)
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    args = sys.argv[1:]
    text_mode = bool(args) and args[0] == "--text"
    if text_mode:
        args = args[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    with open(args[0], encoding="utf-8") as f:
        source = f.read()
    result = plain_text(source) if text_mode else convert(source)
    with open(args[1], "w", encoding="utf-8") as f:
        f.write(result)
