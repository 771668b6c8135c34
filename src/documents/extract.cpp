// Reading the text of a PDF through MuPDF.
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <array>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "base/paths.hpp"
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

std::string page_text(fz_context* ctx, pdf_document* document, int number) {
  fz_stext_page* text_page = nullptr;
  fz_buffer* buffer = nullptr;
  const fz_stext_options options{};
  bool failed = false;
  fz_var(failed);
  fz_var(text_page);
  fz_var(buffer);
  fz_try(ctx) {
    text_page = fz_new_stext_page_from_page_number(ctx, &document->super, number, &options);
    buffer = fz_new_buffer_from_stext_page(ctx, text_page);
  }
  fz_catch(ctx) {
    failed = true;
  }
  std::string text;
  if (!failed) {
    unsigned char* data = nullptr;
    const size_t size = fz_buffer_storage(ctx, buffer, &data);
    text.assign(reinterpret_cast<const char*>(data), size);
  }
  fz_drop_buffer(ctx, buffer);
  fz_drop_stext_page(ctx, text_page);
  if (failed) throw mupdf_error(fz_caught_message(ctx));
  return text;
}

}  // namespace

std::string extract_pdf_text(const std::filesystem::path& path) {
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
    return std::runtime_error("PDF dosyası bozuk ya da okunamıyor: " + base::path_to_utf8(path) + " (" + detail + ")");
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
  for (int number = 0; number < pages; ++number) {
    try {
      text += page_text(ctx.get(), document, number);
    } catch (const mupdf_error& failure) {
      throw damaged(std::to_string(number + 1) + ". sayfa: " + failure.what());
    }
    text += '\n';
  }
  return text;
}

}  // namespace orvessa::documents
