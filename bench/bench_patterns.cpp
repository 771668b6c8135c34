// Throughput of the pattern detector on a realistic Turkish text and on texts built
// to make backtracking searches slow. Run by hand: see bench/README.md.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/pattern.hpp"
#include "analysis/pattern_detector.hpp"

namespace {

using namespace orvessa::analysis;

constexpr int64_t megabyte = 1000 * 1000;

std::size_t size_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

// Paragraphs of a contract or a clinic letter: ordinary words with the four i
// letters, names, street addresses, phone numbers, dates, prices and e-mail
// addresses every few sentences.
std::string realistic_text(std::size_t size) {
  const std::vector<std::string> words = {
      "ve",      "bir",      "bu",    "için",  "ile",        "olarak",     "sözleşme", "taraflar",
      "madde",   "İstanbul", "ılık",  "İzmir", "işbu",       "imza",       "hasta",    "tedavi",
      "dosya",   "kişisel",  "veri",  "KVKK",  "kapsamında", "yükümlülük", "ödeme",    "fatura",
      "müşteri", "şirket",   "A.Ş.",  "Ltd.",  "Şti.",       "Dr.",        "Av.",      "Sayın",
      "Ahmet",   "Yılmaz",   "Ayşe",  "Kaya",  "Mehmet",     "Öztürk",     "Çelik",    "Şahin",
      "Iğdır",   "ISPARTA",  "no'lu", "belge", "2024",       "15",         "%18",      "KDV",
      "dahil",   "(ek-1)",   "sayfa", "3/5",   "tarafından"};
  const std::vector<std::string> findings = {"Atatürk Mahallesi Gül Sokak No: 12 Kadıköy/İstanbul",
                                             "Kızılay Mah. Gazi Mustafa Kemal Bulvarı No:45 Çankaya ANKARA",
                                             "Cumhuriyet Cad. 35220 Konak",
                                             "Tel: 0532 123 45 67",
                                             "+90 555 987 65 43",
                                             "05.03.2024",
                                             "12 Mart 2024",
                                             "1.250.000,00 TL",
                                             "450 Lira",
                                             "ahmet.yilmaz@ornek.com.tr",
                                             "info@klinik-saglik.com"};
  std::mt19937 random(42);
  std::string text;
  text.reserve(size + 256);
  while (text.size() < size) {
    const int sentence = 8 + static_cast<int>(random() % 12);
    for (int i = 0; i < sentence; ++i) {
      text += words[random() % words.size()];
      text += ' ';
    }
    if (random() % 3 == 0) text += findings[random() % findings.size()] + " ";
    text += random() % 5 == 0 ? ".\n" : ". ";
  }
  text.resize(size);
  while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 ||
         static_cast<unsigned char>(text.back()) >= 0xC0)
    text.pop_back();
  return text;
}

// Street keywords with no terminator anywhere after them.
std::string keywords_without_terminator(std::size_t size, std::size_t keywords) {
  std::string filler(size / keywords, 'x');
  const std::string unit = "Gül Sokak " + filler.substr(0, filler.size() > 12 ? filler.size() - 12 : 0) + " ";
  std::string text;
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

std::string repeated(const std::string& unit, std::size_t size) {
  std::string text;
  while (text.size() + unit.size() <= size) text += unit;
  return text;
}

void run_detector(benchmark::State& state, const std::string& text) {
  std::size_t found = 0;
  for (auto _ : state) {
    found = advanced_regex_parser(text).size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["findings"] = static_cast<double>(found);
}

void realistic(benchmark::State& state) {
  run_detector(state, realistic_text(size_of(state)));
}
void adversarial_addresses(benchmark::State& state) {
  run_detector(state, keywords_without_terminator(size_of(state), size_of(state) / 100));
}
// One long run of digits: every position starts a phone attempt.
void digit_run(benchmark::State& state) {
  run_detector(state, std::string(size_of(state), '5'));
}
// Digits in groups of two separated by single spaces: phone and date attempts everywhere.
void spaced_digits(benchmark::State& state) {
  run_detector(state, repeated("55 ", size_of(state)));
}
// One thousands chain with no currency after it.
void price_chain(benchmark::State& state) {
  run_detector(state, "1" + repeated(".000", size_of(state)));
}
// Dot leaders of a table of contents: one long run of e-mail local-part characters.
void dot_leaders(benchmark::State& state) {
  run_detector(state, std::string(size_of(state), '.'));
}

// The defining address pattern searched directly, for comparison: each keyword
// with no terminator after it rescans the rest of the text.
void defining_address_pattern(benchmark::State& state) {
  const std::string text = keywords_without_terminator(static_cast<std::size_t>(state.range(0)),
                                                       static_cast<std::size_t>(state.range(0)) / 100);
  const pattern address = compile_pattern(
      std::string(address_keyword_pattern) + ".*?" + std::string(address_terminator_pattern), {true, true});
  for (auto _ : state) benchmark::DoNotOptimize(find_all_spans(address, text).size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(realistic)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(adversarial_addresses)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(digit_run)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(spaced_digits)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(price_chain)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(dot_leaders)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(defining_address_pattern)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
