// Reading the text of a PDF through MuPDF.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/paths.hpp"
#include "documents/ocr.hpp"
#include "documents/page_layout.hpp"
#include "documents/pdf_text.hpp"

namespace orvessa::documents {
namespace {

// A PDF starts with "%PDF-" within its first 1024 bytes; anything else is some other
// kind of file, whatever its name says.
bool starts_like_pdf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("PDF dosyası açılamadı: " + base::path_to_utf8(path));
  std::array<char, 1024> head{};
  file.read(head.data(), head.size());
  return std::string_view(head.data(), static_cast<size_t>(file.gcount())).find("%PDF-") !=
         std::string_view::npos;
}

// MuPDF prints its errors and warnings to stderr unless told otherwise; the error that
// matters reaches us as the caught message instead.
void ignore_message(void*, const char*) {}

struct mupdf_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Runs MuPDF calls that may fail through MuPDF's setjmp-based error handling and turns
// a failure into a C++ exception once that handling is left. The calls must not create
// C++ objects that need destroying.
template <class Calls>
void call_mupdf(fz_context* ctx, Calls&& calls) {
  bool failed = false;
  fz_var(failed);
  fz_try(ctx) {
    calls();
  }
  fz_catch(ctx) {
    failed = true;
  }
  if (failed) throw mupdf_error(fz_caught_message(ctx));
}

struct context_deleter {
  void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};

struct open_document {
  fz_context* ctx;
  pdf_document* document;
  ~open_document() { pdf_drop_document(ctx, document); }
};

// MuPDF's lines of a structured-text page as the layout takes them. Ligatures arrive already
// split into their letters (the page is made without FZ_STEXT_PRESERVE_LIGATURES).
std::vector<text_line> lines_of(fz_stext_page* text_page) {
  std::vector<text_line> lines;
  for (fz_stext_block* block = text_page->first_block; block; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
      text_line out;
      out.horizontal = line->dir.x > 0.99f && std::fabs(line->dir.y) < 0.05f;
      for (fz_stext_char* c = line->first_char; c; c = c->next) {
        const fz_rect box = fz_rect_from_quad(c->quad);
        out.chars.push_back({static_cast<char32_t>(c->c), box.x0, box.x1, c->origin.y, c->size});
      }
      if (!out.chars.empty()) lines.push_back(std::move(out));
    }
  }
  return lines;
}

bool has_visible_text(const std::vector<text_line>& lines) {
  for (const text_line& line : lines)
    for (const placed_char& c : line.chars)
      if (c.code > U' ' && c.code != 0xA0 && c.code != 0xAD && c.code != 0xFFFD) return true;
  return false;
}

bool has_image(fz_stext_page* text_page) {
  for (fz_stext_block* block = text_page->first_block; block; block = block->next)
    if (block->type == FZ_STEXT_BLOCK_IMAGE) return true;
  return false;
}

struct page_content {
  std::vector<text_line> lines;
  bool image = false;
};

page_content read_page_content(fz_context* ctx, fz_page* page) {
  fz_stext_page* text_page = nullptr;
  fz_var(text_page);
  // Image blocks are kept (as references, not decoded) to tell a scanned page from an empty one.
  fz_stext_options options{};
  options.flags = FZ_STEXT_PRESERVE_IMAGES;
  page_content content;
  bool failed = false;
  fz_var(failed);
  fz_try(ctx) {
    text_page = fz_new_stext_page_from_page(ctx, page, &options);
  }
  fz_catch(ctx) {
    failed = true;
  }
  if (failed) throw mupdf_error(fz_caught_message(ctx));
  try {
    content.lines = lines_of(text_page);
    content.image = has_image(text_page);
  } catch (...) {
    fz_drop_stext_page(ctx, text_page);
    throw;
  }
  fz_drop_stext_page(ctx, text_page);
  return content;
}

// Scans are read at the resolution text recognition is trained for.
constexpr int ocr_dpi = 300;

std::string recognize_page(fz_context* ctx, fz_page* page, tesseract::TessBaseAPI& recognizer) {
  fz_pixmap* pixmap = nullptr;
  fz_var(pixmap);
  const float scale = ocr_dpi / 72.0f;
  bool failed = false;
  fz_var(failed);
  fz_try(ctx) {
    pixmap = fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_gray(ctx), 0);
  }
  fz_catch(ctx) {
    failed = true;
  }
  if (failed) throw mupdf_error(fz_caught_message(ctx));
  const gray_image image{fz_pixmap_samples(ctx, pixmap), fz_pixmap_width(ctx, pixmap),
                         fz_pixmap_height(ctx, pixmap), static_cast<int>(fz_pixmap_stride(ctx, pixmap)),
                         ocr_dpi};
  std::string text;
  try {
    text = recognize_text(recognizer, image);
  } catch (...) {
    fz_drop_pixmap(ctx, pixmap);
    throw;
  }
  fz_drop_pixmap(ctx, pixmap);
  return text;
}

struct page_deleter {
  fz_context* ctx;
  void operator()(fz_page* page) const { fz_drop_page(ctx, page); }
};

// Recognized text: trailing spaces and the empty lines at either end removed, words broken at a
// line end joined, as for a text layer.
std::string tidy_recognized_text(const std::string& text) {
  std::string lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t last = end;
    while (last > start && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
    lines.append(text, start, last - start);
    lines += '\n';
    start = end + 1;
  }
  const size_t first = lines.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  const size_t last = lines.find_last_not_of('\n');
  return join_hyphenated_lines(lines.substr(first, last - first + 1));
}

}  // namespace

std::string extract_pdf_text(const std::filesystem::path& path, const page_progress_callback& progress) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status))
    throw std::runtime_error("PDF dosyası bulunamadı: " + base::path_to_utf8(path));
  if (std::filesystem::is_directory(status))
    throw std::runtime_error("Bu bir klasör, PDF dosyası değil: " + base::path_to_utf8(path));
  if (!starts_like_pdf(path)) throw std::runtime_error("Dosya bir PDF değil: " + base::path_to_utf8(path));

  std::unique_ptr<fz_context, context_deleter> ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
  if (!ctx) throw std::runtime_error("PDF okuyucu başlatılamadı (bellek yetersiz)");
  fz_set_error_callback(ctx.get(), ignore_message, nullptr);
  fz_set_warning_callback(ctx.get(), ignore_message, nullptr);

  const auto damaged = [&](const std::string& detail) {
    return std::runtime_error("PDF dosyası bozuk ya da okunamıyor: " + base::path_to_utf8(path) + " (" +
                              detail + ")");
  };

  const std::string file_name = base::path_to_utf8(path);
  pdf_document* document = nullptr;
  try {
    call_mupdf(ctx.get(), [&] { document = pdf_open_document(ctx.get(), file_name.c_str()); });
  } catch (const mupdf_error& failure) {
    throw damaged(failure.what());
  }
  const open_document closer{ctx.get(), document};

  if (pdf_needs_password(ctx.get(), document))
    throw std::runtime_error("PDF dosyası parola korumalı; parolayı kaldırıp yeniden deneyin: " +
                             base::path_to_utf8(path));

  int pages = 0;
  try {
    call_mupdf(ctx.get(), [&] { pages = pdf_count_pages(ctx.get(), document); });
  } catch (const mupdf_error& failure) {
    throw damaged(failure.what());
  }
  if (pages <= 0) {
    if (pdf_was_repaired(ctx.get(), document)) throw damaged("hiçbir sayfa kurtarılamadı");
    throw std::runtime_error("PDF dosyasında hiç sayfa yok: " + base::path_to_utf8(path));
  }

  std::string text;
  text_recognizer recognizer;  // loaded when the first scanned page needs it
  for (int number = 0; number < pages; ++number) {
    const auto page_failure = [&](const std::string& detail) {
      return damaged(std::to_string(number + 1) + ". sayfa: " + detail);
    };
    fz_page* loaded = nullptr;
    try {
      call_mupdf(ctx.get(), [&] { loaded = fz_load_page(ctx.get(), &document->super, number); });
    } catch (const mupdf_error& failure) {
      throw page_failure(failure.what());
    }
    const std::unique_ptr<fz_page, page_deleter> page(loaded, page_deleter{ctx.get()});
    page_content content;
    try {
      content = read_page_content(ctx.get(), page.get());
    } catch (const mupdf_error& failure) {
      throw page_failure(failure.what());
    }
    // A page with no text of its own that holds an image is a scan: its text is read off the
    // rendered page.
    const bool by_ocr = !has_visible_text(content.lines) && content.image;
    if (progress) progress({number + 1, pages, by_ocr});
    if (by_ocr) {
      if (!recognizer) recognizer = load_turkish_text_recognizer();
      try {
        text += tidy_recognized_text(recognize_page(ctx.get(), page.get(), *recognizer));
      } catch (const mupdf_error& failure) {
        throw page_failure(failure.what());
      }
    } else {
      text += page_text_from_lines(content.lines);
    }
    text += '\n';
  }
  return text;
}

}  // namespace orvessa::documents
