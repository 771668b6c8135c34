// Writing a text as a simple PDF through Cairo (PDF surface) and Pango (shaping, font
// fallback, line breaking). Fonts are embedded as subsets with a ToUnicode map, so the
// text extracts back as it was written.
#include <cairo-pdf.h>
#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "base/files.hpp"
#include "base/paths.hpp"
#include "documents/pdf_text.hpp"

namespace orvessa::documents {
namespace {

// The page: A4 in millimetres, 10 mm margins left, right and top, a new page once a
// line would reach into the last 20 mm, and a 1 mm inner padding of the text cell.
constexpr double points_per_mm = 72.0 / 25.4;
constexpr double page_width_mm = 210.0;
constexpr double page_height_mm = 297.0;
constexpr double margin_mm = 10.0;
constexpr double page_break_mm = page_height_mm - 20.0;
constexpr double cell_padding_mm = 1.0;
constexpr double line_height_mm = 5.0;
constexpr double font_size_pt = 10.0;
// The baseline sits 0.3 of the font size below the middle of its line.
constexpr double baseline_mm = line_height_mm / 2 + 0.3 * font_size_pt / points_per_mm;
constexpr double text_left_mm = margin_mm + cell_padding_mm;
constexpr double text_width_mm = page_width_mm - 2 * margin_mm - 2 * cell_padding_mm;
// The most bytes of a paragraph laid out at once: many lines, and few enough that a word
// of that length is broken into lines quickly.
constexpr size_t layout_window_bytes = 2048;
// A tab becomes this many spaces: it keeps the words apart and some of the indent.
constexpr std::string_view tab_as_spaces = "    ";

// Arial where Windows has it; elsewhere its metric twin, then a font that covers many
// scripts. Characters none of these has are taken from any installed font that has them.
std::string font_families() {
#ifdef _WIN32
  std::error_code error;
  if (std::filesystem::exists("C:\\Windows\\Fonts\\arial.ttf", error))
    return "Arial, Liberation Sans, DejaVu Sans, sans-serif";
#endif
  return "Liberation Sans, DejaVu Sans, sans-serif";
}

// The text as it is laid out: line breaks as line feeds (CR LF, CR, vertical tab and
// form feed included), tabs as spaces, and other control characters as a space so that
// they neither vanish nor glue two words together. One final line feed ends the last
// line rather than starting an empty one.
std::string layout_text(std::string_view text) {
  // GLib's check stops at a NUL byte, which is valid UTF-8: check between them.
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\0', start), text.size());
    const char* invalid = nullptr;
    if (!g_utf8_validate(text.data() + start, static_cast<gssize>(end - start), &invalid))
      throw std::runtime_error("PDF yazılamadı: metin geçerli UTF-8 değil (bayt " +
                               std::to_string(invalid - text.data()) + ")");
    start = end + 1;
  }
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      result += '\n';
    } else if (c == '\n' || c == '\v' || c == '\f') {
      result += '\n';
    } else if (c == '\t') {
      result += tab_as_spaces;
    } else if (c < 0x20 || c == 0x7f) {
      result += ' ';
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0) {
      // U+0080..U+009F, the C1 controls (valid UTF-8 guarantees the second byte is >= 0x80).
      result += ' ';
      ++i;
    } else {
      result += static_cast<char>(c);
    }
  }
  if (!result.empty() && result.back() == '\n') result.pop_back();
  return result;
}

struct output_file {
  std::FILE* file = nullptr;
  bool failed = false;
};

cairo_status_t write_to_file(void* closure, const unsigned char* data, unsigned int length) {
  auto* output = static_cast<output_file*>(closure);
  if (std::fwrite(data, 1, length, output->file) != length) {
    output->failed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

std::FILE* create_new_file(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wbx");
#else
  // Readable by its owner only until the caller gives it the rights it should have.
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0) return nullptr;
  std::FILE* stream = ::fdopen(file, "wb");
  if (!stream) ::close(file);
  return stream;
#endif
}

// Flushes the file to the disk and closes it; false when any of that failed.
bool close_durably(std::FILE* file) {
  bool ok = std::fflush(file) == 0;
#ifdef _WIN32
  ok = ok && _commit(_fileno(file)) == 0;
#else
  ok = ok && fsync(fileno(file)) == 0;
#endif
  return std::fclose(file) == 0 && ok;
}

template <class T, void (*drop)(T*)>
struct dropper {
  void operator()(T* object) const { drop(object); }
};
using surface_ptr = std::unique_ptr<cairo_surface_t, dropper<cairo_surface_t, cairo_surface_destroy>>;
using cairo_ptr = std::unique_ptr<cairo_t, dropper<cairo_t, cairo_destroy>>;
void unref_object(void* object) {
  g_object_unref(object);
}
template <class T>
using gobject_ptr = std::unique_ptr<T, dropper<void, unref_object>>;
using font_description_ptr =
    std::unique_ptr<PangoFontDescription, dropper<PangoFontDescription, pango_font_description_free>>;
using attributes_ptr = std::unique_ptr<PangoAttrList, dropper<PangoAttrList, pango_attr_list_unref>>;
using font_options_ptr =
    std::unique_ptr<cairo_font_options_t, dropper<cairo_font_options_t, cairo_font_options_destroy>>;

// A character that no installed font has would be drawn as a box with its code in hex
// digits, and those digits would read back as stray words and lines; it is written as
// U+FFFD instead, so the text around it reads back unchanged.
std::string with_uncovered_replaced(PangoContext* context, const PangoFontDescription* font,
                                    std::string_view paragraph) {
  gobject_ptr<PangoFontset> fontset(
      pango_context_load_fontset(context, font, pango_context_get_language(context)));
  std::string result;
  const char* const end = paragraph.data() + paragraph.size();
  for (const char* c = paragraph.data(); c < end;) {
    const char* const next = g_utf8_next_char(c);
    const gunichar code = g_utf8_get_char(c);
    bool covered = pango_is_zero_width(code);
    if (!covered && fontset) {
      gobject_ptr<PangoFont> found(pango_fontset_get_font(fontset.get(), code));
      covered = found && pango_font_has_char(found.get(), code);
    }
    if (covered)
      result.append(c, next);
    else
      result += "\xEF\xBF\xBD";  // U+FFFD
    c = next;
  }
  return result;
}

// Draws the text on the surface's pages, one layout per paragraph, each of its lines
// on the next 5 mm line of the page.
void draw_text(cairo_surface_t* surface, const std::string& text) {
  cairo_ptr cr(cairo_create(surface));
  cairo_scale(cr.get(), points_per_mm, points_per_mm);  // user space in millimetres

  gobject_ptr<PangoFontMap> font_map(pango_cairo_font_map_new());
  gobject_ptr<PangoContext> context(pango_font_map_create_context(font_map.get()));
  // Positions and widths exactly as the font designs them, independent of any device.
  font_options_ptr options(cairo_font_options_create());
  cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context.get(), options.get());
  pango_context_set_round_glyph_positions(context.get(), FALSE);
  pango_cairo_update_context(cr.get(), context.get());

  gobject_ptr<PangoLayout> layout(pango_layout_new(context.get()));
  font_description_ptr font(pango_font_description_from_string(font_families().c_str()));
  pango_font_description_set_absolute_size(font.get(), font_size_pt / points_per_mm * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), font.get());
  pango_layout_set_width(layout.get(), static_cast<int>(text_width_mm * PANGO_SCALE));
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  // A word broken because it is longer than the line gets no hyphen: the text stays as it was.
  attributes_ptr attributes(pango_attr_list_new());
  pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout.get(), attributes.get());

  double y = margin_mm;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view rest(text.data() + start, end - start);
    // Pango lays out a word longer than a line in time that grows with the square of its
    // length, so a long paragraph is laid out a window at a time. Lines are filled greedily:
    // every line of a window but its last is the line that the whole paragraph gives there,
    // and the next window starts where that last line starts.
    do {
      std::string_view window = rest;
      const bool last_window = rest.size() <= layout_window_bytes;
      if (!last_window) {
        size_t cut = layout_window_bytes;
        while ((static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
        window = rest.substr(0, cut);
      }
      pango_layout_set_text(layout.get(), window.data(), static_cast<int>(window.size()));
      std::string replaced;
      if (pango_layout_get_unknown_glyphs_count(layout.get()) > 0) {
        replaced = with_uncovered_replaced(context.get(), font.get(), window);
        pango_layout_set_text(layout.get(), replaced.data(), static_cast<int>(replaced.size()));
      }
      int lines_to_show = pango_layout_get_line_count(layout.get());
      size_t consumed = window.size();
      if (!last_window && lines_to_show > 1) {
        --lines_to_show;
        const PangoLayoutLine* held_back = pango_layout_get_line_readonly(layout.get(), lines_to_show);
        // The window's own bytes up to that line: replacing uncovered characters keeps their count.
        const char* laid_out = replaced.empty() ? window.data() : replaced.data();
        const glong characters = g_utf8_pointer_to_offset(laid_out, laid_out + held_back->start_index);
        consumed = static_cast<size_t>(g_utf8_offset_to_pointer(window.data(), characters) - window.data());
        if (consumed == 0) {  // never expected; the whole window then keeps the text moving
          ++lines_to_show;
          consumed = window.size();
        }
      }
      int shown = 0;
      for (GSList* line = pango_layout_get_lines_readonly(layout.get()); line && shown < lines_to_show;
           line = line->next, ++shown) {
        if (y + line_height_mm > page_break_mm) {
          cairo_show_page(cr.get());
          y = margin_mm;
        }
        cairo_move_to(cr.get(), text_left_mm, y + baseline_mm);
        pango_cairo_show_layout_line(cr.get(), static_cast<PangoLayoutLine*>(line->data));
        y += line_height_mm;
      }
      rest.remove_prefix(consumed);
    } while (!rest.empty());
    start = end + 1;
  }
  cairo_show_page(cr.get());
  if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("PDF oluşturulamadı: ") +
                             cairo_status_to_string(cairo_status(cr.get())));
}

}  // namespace

void write_text_pdf_file(const std::filesystem::path& path, std::string_view text) {
  const std::string laid_out = layout_text(text);
  output_file output{create_new_file(path)};
  if (!output.file)
    throw std::runtime_error("PDF dosyası oluşturulamadı: " + base::path_to_utf8(path) + " (" +
                             std::strerror(errno) + ")");
  try {
    surface_ptr surface(cairo_pdf_surface_create_for_stream(
        write_to_file, &output, page_width_mm * points_per_mm, page_height_mm * points_per_mm));
    draw_text(surface.get(), laid_out);
    cairo_surface_finish(surface.get());
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (output.failed)
      throw std::runtime_error("PDF dosyası yazılamadı: " + base::path_to_utf8(path) +
                               " (disk dolu olabilir)");
    if (status != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error("PDF dosyası yazılamadı: " + base::path_to_utf8(path) + " (" +
                               cairo_status_to_string(status) + ")");
  } catch (...) {
    std::fclose(output.file);
    base::discard_file(path);
    throw;
  }
  if (!close_durably(output.file)) {
    base::discard_file(path);
    throw std::runtime_error("PDF dosyası yazılamadı: " + base::path_to_utf8(path) + " (disk dolu olabilir)");
  }
}

void write_text_pdf(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path temporary = base::temporary_path_beside(path);
  try {
    write_text_pdf_file(temporary, text);
  } catch (const std::runtime_error& error) {
    // The user knows the file by its own name, not by the temporary one.
    std::string message = error.what();
    const std::string shown = base::path_to_utf8(temporary);
    if (const std::size_t at = message.find(shown); at != std::string::npos)
      message.replace(at, shown.size(), base::path_to_utf8(path));
    throw std::runtime_error(message);
  }
  base::replace_file(temporary, path);
}

}  // namespace orvessa::documents
