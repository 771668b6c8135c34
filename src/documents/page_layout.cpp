#include "documents/page_layout.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace orvessa::documents {
namespace {

// Distances are measured in font sizes (ems). Two pieces of text on one line further apart than
// this are different cells or columns; MuPDF starts a new line at the same distance.
constexpr float cell_gap = 0.8f;
// Closer than a cell, further than this: a space between words.
constexpr float word_gap = 0.15f;
// A line further below the previous one than this stands after an empty line.
constexpr float paragraph_gap = 2.2f;

constexpr char32_t soft_hyphen = 0x00AD;

// Typesetters without precomposed letters (TeX's OT1 fonts, for one) draw a Turkish letter as
// its base letter and a spacing accent placed over or under it; the accent's combining form.
char32_t combining_form(char32_t accent) {
  switch (accent) {
    case 0x0060:
      return 0x0300;  // grave
    case 0x00B4:
      return 0x0301;  // acute
    case 0x005E:
    case 0x02C6:
      return 0x0302;  // circumflex
    case 0x007E:
    case 0x02DC:
      return 0x0303;  // tilde
    case 0x00AF:
    case 0x02C9:
      return 0x0304;  // macron
    case 0x02D8:
      return 0x0306;  // breve (ğ)
    case 0x02D9:
      return 0x0307;  // dot above (İ)
    case 0x00A8:
      return 0x0308;  // diaeresis (ö, ü)
    case 0x02DA:
      return 0x030A;  // ring above
    case 0x02DD:
      return 0x030B;  // double acute
    case 0x02C7:
      return 0x030C;  // caron
    case 0x00B8:
      return 0x0327;  // cedilla (ç, ş)
    case 0x02DB:
      return 0x0328;  // ogonek
    default:
      return 0;
  }
}

bool is_space(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0xA0 || u_isUWhiteSpace(c);
}
bool is_letter(char32_t c) {
  return u_isalpha(static_cast<UChar32>(c));
}

// A character with what it stands for: usually itself, or a letter and the accents put on it.
struct glyph {
  std::u32string text;
  float left = 0;
  float right = 0;
  float baseline = 0;
  float size = 0;
  bool space = false;
};

// A piece of one line without a cell-wide gap in it.
struct fragment {
  std::u32string text;
  float left = 0;
  float right = 0;
  float baseline = 0;
  float size = 0;
  int words = 0;
};

using row = std::vector<fragment>;  // fragments on one baseline, left to right

struct output_line {
  std::u32string text;
  float first_baseline = 0;  // of its first row, when rows were gathered into it
  float baseline = 0;        // of its last row
  float size = 0;
};

float em(float size) {
  return size > 0 ? size : 1;
}

// How much of the accent's width lies over the base character.
float horizontal_overlap(const placed_char& accent, const placed_char& base) {
  return std::min(accent.right, base.right) - std::max(accent.left, base.left);
}

// The line's characters with each spacing accent that sits over (or under) a neighbouring
// letter moved onto that letter as a combining mark. Which neighbour depends on the producer:
// TeX draws the accent before its letter, a cedilla after it; the positions decide.
std::vector<glyph> glyphs_with_accents_placed(const std::vector<placed_char>& chars) {
  std::vector<glyph> glyphs;
  glyphs.reserve(chars.size());
  const auto base_for = [&](size_t accent) -> std::optional<size_t> {
    const placed_char& a = chars[accent];
    const float width = a.right - a.left;
    std::optional<size_t> best;
    float best_overlap = 0;
    for (const size_t candidate : {accent - 1, accent + 1}) {
      if (candidate >= chars.size()) continue;  // accent - 1 wraps around for the first char
      const placed_char& b = chars[candidate];
      if (!is_letter(b.code) || combining_form(b.code) != 0) continue;
      if (std::fabs(b.baseline - a.baseline) > 0.5f * em(b.size)) continue;
      const float overlap = horizontal_overlap(a, b);
      // Most of the accent must lie over the letter; a zero-width accent over it counts too.
      const bool over = width > 0 ? overlap >= 0.5f * width : a.left >= b.left && a.left <= b.right;
      if (over && (!best || overlap > best_overlap)) {
        best = candidate;
        best_overlap = overlap;
      }
    }
    return best;
  };

  std::vector<char32_t> marks_after(chars.size(), 0);
  std::vector<bool> absorbed(chars.size(), false);
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t mark = combining_form(chars[i].code);
    if (mark == 0) continue;
    if (const auto base = base_for(i)) {
      if (marks_after[*base] != 0) continue;  // one accent per letter: the second stays as drawn
      marks_after[*base] = mark;
      absorbed[i] = true;
    }
  }
  for (size_t i = 0; i < chars.size(); ++i) {
    if (absorbed[i]) continue;
    const placed_char& c = chars[i];
    glyph g{std::u32string(1, c.code), c.left, c.right, c.baseline, c.size, is_space(c.code)};
    if (marks_after[i] != 0) g.text += marks_after[i];
    glyphs.push_back(std::move(g));
  }
  // MuPDF takes the pen moving back to draw an accent and on again for a space; with the accent
  // gone, such a space stands between letters that touch. (Right-to-left text runs the other way.)
  std::vector<glyph> kept;
  kept.reserve(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i].space && i > 0 && i + 1 < glyphs.size() && !glyphs[i - 1].space && !glyphs[i + 1].space) {
      const glyph& before = glyphs[i - 1];
      const glyph& after = glyphs[i + 1];
      const float gap = std::max(after.left - before.right, before.left - after.right);
      if (gap < 0.5f * word_gap * em(std::max(before.size, after.size))) continue;
    }
    kept.push_back(std::move(glyphs[i]));
  }
  return kept;
}

int count_words(const std::u32string& text) {
  int words = 0;
  bool in_word = false;
  for (const char32_t c : text) {
    const bool space = is_space(c);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

void close_fragment(fragment& current, std::vector<fragment>& out) {
  while (!current.text.empty() && is_space(current.text.back())) current.text.pop_back();
  if (!current.text.empty()) {
    current.words = count_words(current.text);
    out.push_back(std::move(current));
  }
  current = fragment{};
}

// Splits a line at every gap wide enough to separate cells. Characters stay in drawing order
// within a fragment, so right-to-left text keeps its logical order.
void add_fragments(const std::vector<glyph>& glyphs, std::vector<fragment>& out) {
  fragment current;
  const glyph* previous = nullptr;  // the last non-space glyph of the current fragment
  for (const glyph& g : glyphs) {
    if (g.space) {
      // One space however many the producer drew to position the next word.
      if (!current.text.empty() && current.text.back() != U' ') current.text += U' ';
      continue;
    }
    if (previous && g.left - previous->right > cell_gap * em(std::max(g.size, previous->size)))
      close_fragment(current, out);
    if (current.text.empty()) {
      current.left = g.left;
      current.right = g.right;
      current.baseline = g.baseline;
      current.size = g.size;
    } else {
      current.left = std::min(current.left, g.left);
      current.right = std::max(current.right, g.right);
      current.size = std::max(current.size, g.size);
    }
    current.text += g.text;
    previous = &g;
  }
  close_fragment(current, out);
}

// A justified line stretched far enough puts its words more than a cell's gap apart, and MuPDF
// then returns each word as a line of its own. Such words stand on one baseline at gaps of one
// width, which the cells of a table (each as wide as its column allows) rarely do: three or more
// single words drawn one after the other at equal gaps are one line of running text again.
std::vector<fragment> rejoin_stretched_lines(std::vector<fragment> fragments) {
  std::vector<fragment> out;
  size_t i = 0;
  while (i < fragments.size()) {
    size_t end = i + 1;
    float min_gap = 0;
    float max_gap = 0;
    for (; end < fragments.size(); ++end) {
      const fragment& a = fragments[end - 1];
      const fragment& b = fragments[end];
      const float size = em(std::max(a.size, b.size));
      const float gap = b.left - a.right;
      if (a.words != 1 || b.words != 1) break;
      if (std::fabs(b.baseline - a.baseline) > 0.1f * size || gap <= 0 || gap > 3 * size) break;
      const float new_min = end == i + 1 ? gap : std::min(min_gap, gap);
      const float new_max = end == i + 1 ? gap : std::max(max_gap, gap);
      if (new_max - new_min > 0.1f * size) break;
      min_gap = new_min;
      max_gap = new_max;
    }
    if (end - i >= 3) {
      fragment line = std::move(fragments[i]);
      for (size_t k = i + 1; k < end; ++k) {
        line.text += U' ';
        line.text += fragments[k].text;
        line.right = fragments[k].right;
        line.size = std::max(line.size, fragments[k].size);
        line.words += fragments[k].words;
      }
      out.push_back(std::move(line));
      i = end;
    } else {
      out.push_back(std::move(fragments[i]));
      ++i;
    }
  }
  return out;
}

// The band from the top of the letters to a little below the baseline.
struct band {
  float top;
  float bottom;
};
band band_of(const fragment& f) {
  return {f.baseline - 0.7f * em(f.size), f.baseline + 0.1f * em(f.size)};
}

// Groups fragments whose letters stand side by side into rows, top to bottom, each row ordered
// left to right. Raised or lowered pieces (an exponent, a footnote mark) join their row.
std::vector<row> rows_of(std::vector<fragment> fragments) {
  std::stable_sort(fragments.begin(), fragments.end(),
                   [](const fragment& a, const fragment& b) { return a.baseline < b.baseline; });
  std::vector<row> rows;
  band current{};
  for (fragment& f : fragments) {
    const band b = band_of(f);
    const float overlap = std::min(current.bottom, b.bottom) - std::max(current.top, b.top);
    const float smaller = std::min(current.bottom - current.top, b.bottom - b.top);
    if (!rows.empty() && overlap >= 0.5f * smaller) {
      rows.back().push_back(std::move(f));
      if (b.bottom - b.top > current.bottom - current.top) current = b;  // the main text's band
    } else {
      current = b;
      rows.push_back({std::move(f)});
    }
  }
  for (row& r : rows)
    std::stable_sort(r.begin(), r.end(),
                     [](const fragment& a, const fragment& b) { return a.left < b.left; });
  return rows;
}

float row_size(const row& r) {
  float size = 0;
  for (const fragment& f : r) size = std::max(size, f.size);
  return em(size);
}

float row_baseline(const row& r) {
  // The baseline of the largest text, not of a raised footnote mark.
  const fragment* main = &r.front();
  for (const fragment& f : r)
    if (f.size > main->size) main = &f;
  return main->baseline;
}

// Rows from `first` on that share a vertical strip free of text, with text on both sides: two
// columns of running text, to be read one after the other.
struct column_band {
  size_t end = 0;  // one past the last row
  float split = 0;
};

// Whether the parts of the rows on one side of a gutter read like running text rather than the
// cells of a table: most parts are one piece of several words.
bool reads_like_running_text(const std::vector<row>& rows, size_t first, size_t end, float split, bool left) {
  std::vector<int> words;
  std::vector<std::pair<float, float>> extents;
  int single_pieces = 0;
  for (size_t i = first; i < end; ++i) {
    int pieces = 0;
    int count = 0;
    std::pair<float, float> extent{0, 0};
    for (const fragment& f : rows[i])
      if ((f.right <= split) == left) {
        extent = pieces == 0 ? std::pair{f.left, f.right}
                             : std::pair{std::min(extent.first, f.left), std::max(extent.second, f.right)};
        ++pieces;
        count += f.words;
      }
    if (pieces == 0) continue;
    single_pieces += pieces == 1;
    words.push_back(count);
    extents.push_back(extent);
  }
  if (words.size() < 3) return false;
  if (single_pieces < 0.7 * static_cast<double>(words.size())) return false;
  // Running text fills its column: most lines reach across it (a paragraph's last line need
  // not). The lines of two boxes side by side, an address beside an address, end where they end.
  float column_left = extents.front().first;
  float column_right = extents.front().second;
  for (const auto& [l, r] : extents) {
    column_left = std::min(column_left, l);
    column_right = std::max(column_right, r);
  }
  size_t full = 0;
  for (const auto& [l, r] : extents) full += r - l >= 0.85f * (column_right - column_left);
  if (full * 2 < extents.size()) return false;
  std::nth_element(words.begin(), words.begin() + words.size() / 2, words.end());
  return words[words.size() / 2] >= 4;
}

std::optional<column_band> find_column_band(const std::vector<row>& rows, size_t first) {
  const row& top = rows[first];
  std::optional<column_band> best;
  for (size_t k = 0; k + 1 < top.size(); ++k) {
    float gap_left = top[k].right;
    float gap_right = top[k + 1].left;
    // The gutter is measured against the smaller text beside it (a heading may border it).
    float size = em(std::min(top[k].size, top[k + 1].size));
    if (gap_right - gap_left < cell_gap * size) continue;
    size_t end = first + 1;
    for (; end < rows.size(); ++end) {
      float new_left = gap_left;
      float new_right = gap_right;
      bool crossed = false;
      float new_size = size;
      for (const fragment& f : rows[end]) {
        if (f.right <= gap_left || f.left >= gap_right) continue;
        if (f.left <= gap_left && f.right < gap_right) {
          new_left = std::max(new_left, f.right);
        } else if (f.right >= gap_right && f.left > gap_left) {
          new_right = std::min(new_right, f.left);
        } else {
          crossed = true;  // across the strip, or inside it
          break;
        }
        new_size = std::min(new_size, em(f.size));
      }
      if (crossed || new_right - new_left < cell_gap * new_size) break;
      size = new_size;
      gap_left = new_left;
      gap_right = new_right;
    }
    const float split = (gap_left + gap_right) / 2;
    if (end - first < 3 || (best && end <= best->end)) continue;
    if (reads_like_running_text(rows, first, end, split, true) &&
        reads_like_running_text(rows, first, end, split, false))
      best = column_band{end, split};
  }
  return best;
}

std::u32string row_text(const row& r) {
  std::u32string text;
  const fragment* previous = nullptr;
  for (const fragment& f : r) {
    if (previous) {
      const float gap = f.left - previous->right;
      const float size = em(std::max(f.size, previous->size));
      if (gap >= cell_gap * size)
        text += U'\t';
      else if (gap >= word_gap * size)
        text += U' ';
    }
    text += f.text;
    previous = &f;
  }
  return text;
}

// Whether `next` continues the cells of the row `cells` (fragments with their texts gathered so
// far): text wrapped inside a table cell. It follows at a line's distance, each of its pieces starts
// where one of the row's cells starts, and the row's first cell has no line there (a row of its
// own would fill it), unless the first cell's line is all there is and it follows at the distance
// of lines in one paragraph: a table's rows lie further apart, by the cells' padding.
bool continues_cells(const row& cells, float last_baseline, const row& next) {
  if (cells.size() < 2) return false;
  const float size = std::min(row_size(cells), row_size(next));
  const float distance = row_baseline(next) - last_baseline;
  if (distance > 1.5f * size) return false;
  const bool first_cell_wraps = next.size() == 1 && distance <= 1.3f * size;
  const auto aligned_cell = [&](const fragment& f) -> std::optional<size_t> {
    for (size_t k = 0; k < cells.size(); ++k)
      if (std::fabs(cells[k].left - f.left) <= 0.2f * size &&
          (k + 1 == cells.size() || f.right < cells[k + 1].left))
        return k;
    return std::nullopt;
  };
  for (const fragment& f : next) {
    const auto cell = aligned_cell(f);
    if (!cell || (*cell == 0 && !first_cell_wraps)) return false;
  }
  return true;
}

bool overlap_horizontally(const fragment& a, const fragment& b) {
  return a.left < b.right && b.left < a.right;
}

// Whether `next` lies closer below `previous` than any two lines of one column can: the cells of
// one table row centred on different heights (a cell of two lines beside cells of one).
bool staggered(const row& previous, const row& next) {
  const float size = std::min(row_size(previous), row_size(next));
  if (row_baseline(next) - row_baseline(previous) >= 0.9f * size) return false;
  for (const fragment& a : previous)
    for (const fragment& b : next)
      if (overlap_horizontally(a, b)) return false;
  return true;
}

bool is_address_character(char32_t c) {
  return is_letter(c) || u_isdigit(static_cast<UChar32>(c)) || c == U'.' || c == U'_' || c == U'%' ||
         c == U'+' || c == U'-' || c == U'@';
}

// Whether a cell's line ends inside an e-mail address that its next line goes on with: a cell
// narrower than the address breaks it anywhere ("tamer.gundogdu@eged" above "ijital.com.tr"), and a
// space there would leave neither half an address.
bool address_goes_on(std::u32string_view line, std::u32string_view next) {
  const std::u32string_view last = line.substr(line.find_last_of(U' ') + 1);
  const std::u32string_view first = next.substr(0, next.find(U' '));
  if (last.empty() || first.empty()) return false;
  if (!std::all_of(last.begin(), last.end(), is_address_character) ||
      !std::all_of(first.begin(), first.end(), is_address_character))
    return false;
  const size_t at = last.find(U'@');
  if (at != std::u32string_view::npos)  // the domain is cut: it has no dot yet, or ends in one
    return last.find(U'.', at) == std::u32string_view::npos || last.back() == U'.' || first.front() == U'.';
  // The local part is cut: the next line holds the rest of it and the domain.
  return first.find(U'@') != std::u32string_view::npos && first.front() != U'@' &&
         std::count(first.begin(), first.end(), U'@') == 1 && last.find(U'.') != std::u32string_view::npos;
}

// A cell's next line, after a space, or without one inside a cut address.
void append_cell_line(fragment& cell, const fragment& next) {
  if (!address_goes_on(cell.text, next.text)) cell.text += U' ';
  cell.text += next.text;
  cell.left = std::min(cell.left, next.left);
  cell.right = std::max(cell.right, next.right);
}

// Adds the fragments of a staggered row to the row's cells: below a cell it is that cell's next
// line, elsewhere a cell of its own.
void add_staggered(row& cells, const row& next) {
  for (const fragment& f : next) {
    fragment* above = nullptr;
    for (fragment& cell : cells)
      if (overlap_horizontally(cell, f)) above = &cell;
    if (above) {
      append_cell_line(*above, f);
    } else {
      cells.push_back(f);
    }
  }
  std::stable_sort(cells.begin(), cells.end(),
                   [](const fragment& a, const fragment& b) { return a.left < b.left; });
}

void lay_out(const std::vector<row>& rows, std::vector<output_line>& out) {
  size_t i = 0;
  while (i < rows.size()) {
    if (const auto columns = find_column_band(rows, i)) {
      std::vector<row> left;
      std::vector<row> right;
      for (size_t k = i; k < columns->end; ++k) {
        row l;
        row r;
        for (const fragment& f : rows[k]) (f.right <= columns->split ? l : r).push_back(f);
        if (!l.empty()) left.push_back(std::move(l));
        if (!r.empty()) right.push_back(std::move(r));
      }
      lay_out(left, out);
      lay_out(right, out);
      i = columns->end;
    } else {
      row cells = rows[i];
      const float first_baseline = row_baseline(rows[i]);
      float last_baseline = first_baseline;
      ++i;
      while (i < rows.size() && staggered(rows[i - 1], rows[i])) {
        add_staggered(cells, rows[i]);
        last_baseline = row_baseline(rows[i]);
        ++i;
      }
      while (i < rows.size() && continues_cells(cells, last_baseline, rows[i])) {
        for (const fragment& f : rows[i])
          for (fragment& cell : cells)
            if (std::fabs(cell.left - f.left) <= 0.2f * em(std::min(cell.size, f.size))) {
              append_cell_line(cell, f);
              break;
            }
        last_baseline = row_baseline(rows[i]);
        ++i;
      }
      out.push_back({row_text(cells), first_baseline, last_baseline, row_size(cells)});
    }
  }
}

std::string to_utf8_nfc(const std::u32string& text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(text.data()),
                                                             static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalleştirme verisi yüklenemedi");
  const icu::UnicodeString normal = nfc->normalize(unicode, status);
  if (U_FAILURE(status)) throw std::runtime_error("Sayfa metni normalleştirilemedi");
  std::string utf8;
  normal.toUTF8String(utf8);
  return utf8;
}

std::u32string to_utf32(const std::string& text) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  std::u32string out(static_cast<size_t>(unicode.countChar32()), U'\0');
  UErrorCode status = U_ZERO_ERROR;
  unicode.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<int32_t>(out.size()), status);
  return out;
}

}  // namespace

std::string page_text_from_lines(const std::vector<text_line>& lines) {
  std::vector<fragment> fragments;
  std::vector<std::u32string> other_lines;
  for (const text_line& line : lines) {
    if (line.horizontal) {
      add_fragments(glyphs_with_accents_placed(line.chars), fragments);
    } else {
      std::u32string text;
      for (const placed_char& c : line.chars) text += c.code;
      other_lines.push_back(std::move(text));
    }
  }
  std::vector<output_line> out;
  lay_out(rows_of(rejoin_stretched_lines(std::move(fragments))), out);

  std::u32string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) {
      text += U'\n';
      const float drop = out[i].first_baseline - out[i - 1].baseline;
      if (drop > paragraph_gap * std::max(out[i].size, out[i - 1].size)) text += U'\n';
    }
    text += out[i].text;
  }
  for (const std::u32string& line : other_lines) {
    if (!text.empty()) text += U'\n';
    text += line;
  }
  return join_hyphenated_lines(to_utf8_nfc(text));
}

std::string join_hyphenated_lines(const std::string& utf8) {
  const std::u32string text = to_utf32(utf8);
  std::u32string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(U'\n', start);
    if (end == std::u32string::npos) end = text.size();
    const std::u32string_view line(text.data() + start, end - start);
    const bool has_next = end < text.size();
    const char32_t next = has_next && end + 1 < text.size() ? text[end + 1] : 0;
    const std::u32string_view next_line =
        has_next ? std::u32string_view(text).substr(end + 1) : std::u32string_view();
    const bool next_has_tab =
        next_line.substr(0, next_line.find(U'\n')).find(U'\t') != std::u32string_view::npos;

    bool joined = false;
    if (line.size() >= 2 && is_letter(next)) {
      const char32_t last = line.back();
      const char32_t before = line[line.size() - 2];
      const bool soft = last == soft_hyphen && is_letter(before);
      const bool hard = (last == U'-' || last == 0x2010) && is_letter(before) && u_islower(next) &&
                        line.find(U'\t') == std::u32string_view::npos && !next_has_tab;
      joined = soft || hard;
    }
    for (size_t i = 0; i + (joined ? 1 : 0) < line.size(); ++i)
      if (line[i] != soft_hyphen) out += line[i];
    if (has_next && !joined) out += U'\n';
    if (!has_next) break;
    start = end + 1;
  }
  return to_utf8_nfc(out);
}

}  // namespace orvessa::documents
