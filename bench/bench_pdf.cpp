// Writing a 100-page text as a PDF and reading it back, the two PDF steps of every mask
// and unmask command; reading a scanned page by text recognition; writing texts without
// spaces and a megabyte of prose, in lines and as one paragraph.
// Run by hand from the source folder: build/bin/bench_pdf
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "documents/pdf_text.hpp"

namespace {

// About 100 pages: 53 lines a page, every line long enough to wrap once.
std::string hundred_pages_of_text() {
  std::string text;
  for (int i = 1; i <= 100 * 53 / 2; ++i)
    text += "Satır " + std::to_string(i) +
            ": Sayın [KISI_001], Yıldız Yazılım A.Ş. ile 12.03.2024 tarihli sözleşme gereğince "
            "ödemenin ahmet.yilmaz@ornek.com.tr adresine bildirilmesini ve Çankaya/Ankara'daki şubeye "
            "iletilmesini "
            "rica ederiz.\n";
  return text;
}

const std::filesystem::path bench_pdf = std::filesystem::temp_directory_path() / "orvessa-bench-pdf.pdf";

void BM_WriteTextPdf100Pages(benchmark::State& state) {
  const std::string text = hundred_pages_of_text();
  for (auto _ : state) orvessa::documents::write_text_pdf(bench_pdf, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["pdf_bytes"] = static_cast<double>(std::filesystem::file_size(bench_pdf));
}
BENCHMARK(BM_WriteTextPdf100Pages)->Unit(benchmark::kMillisecond);

// One paragraph of `bytes` letters without a space: every line is a piece of one word.
void BM_WriteTextPdfWithoutSpaces(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) orvessa::documents::write_text_pdf(bench_pdf, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteTextPdfWithoutSpaces)
    ->Arg(80'000)
    ->Arg(160'000)
    ->Arg(320'000)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A megabyte of ordinary prose: the hundred pages repeated, and once more as one paragraph.
void BM_WriteTextPdfMegabyte(benchmark::State& state) {
  std::string text;
  while (text.size() < (1 << 20)) text += hundred_pages_of_text();
  text.resize(text.rfind('\n', 1 << 20) + 1);
  if (state.range(0) == 1)
    for (char& c : text)
      if (c == '\n') c = ' ';
  for (auto _ : state) orvessa::documents::write_text_pdf(bench_pdf, text);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteTextPdfMegabyte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExtractPdfText100Pages(benchmark::State& state) {
  const std::string text = hundred_pages_of_text();
  orvessa::documents::write_text_pdf(bench_pdf, text);
  size_t extracted = 0;
  for (auto _ : state) extracted = orvessa::documents::extract_pdf_text(bench_pdf).size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * extracted));
}
BENCHMARK(BM_ExtractPdfText100Pages)->Unit(benchmark::kMillisecond);

// One A4 page of typed text scanned at 150 dpi (the corpus's image-only document): rendered at
// 300 dpi and read by Tesseract. The first run also loads the Turkish data, so it is left out.
void BM_RecognizeScannedPage(benchmark::State& state) {
  const std::filesystem::path scan = "tests/fixtures/corpus/tarama.pdf";
  if (!std::filesystem::exists(scan)) {
    state.SkipWithError("run from the source folder: tests/fixtures/corpus/tarama.pdf not found");
    return;
  }
  orvessa::documents::extract_pdf_text(scan);
  for (auto _ : state) benchmark::DoNotOptimize(orvessa::documents::extract_pdf_text(scan));
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecognizeScannedPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
