// Throughput of the pattern detector on a realistic Turkish text and on texts built
// to make backtracking searches slow. Run by hand: see bench/README.md.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "analysis/identifiers.hpp"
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

// Random digits, spaces and the separators of written numbers: every run of digits starts
// attempts at every kind of identifier and phone form.
std::string digits_and_separators(std::size_t size) {
  const std::string alphabet = "0123456789012345678901234567890123456789      ..--()+/,";
  std::mt19937 random(7);
  std::string text(size, ' ');
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  return text;
}

// Numbers of the kinds the identifier scan validates, valid and not, in groups.
std::string written_numbers(std::size_t size) {
  return repeated(
      "TCKN 10000000146 / 100 000 001 47 IBAN TR33 0006 1005 1978 6457 8413 26 tr33 0006 1005 1978 6457 8413 "
      "27 Kart 4111 1111 1111 1111 4111-1111-1111-1112 Tel: 212 555 12 34 (0212) 555 12 34 0 (216) 555-12-34 "
      "444 12 34 34 ABC 123 15 TL 250 1.234.567,89 TL 12.03.2024 FTR2024000012345\n",
      size);
}

void run_all_detections(benchmark::State& state, const std::string& text) {
  std::size_t found = 0;
  for (auto _ : state) {
    found = find_all_detections(text).size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["findings"] = static_cast<double>(found);
}

void run_identifier_scan(benchmark::State& state, const std::string& text) {
  std::size_t found = 0;
  for (auto _ : state) {
    found = find_identifiers(text).size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["findings"] = static_cast<double>(found);
}

// The whole detector with the identifiers, and the identifier scan alone.
void all_detections_realistic(benchmark::State& state) {
  run_all_detections(state, realistic_text(size_of(state)));
}
void all_detections_digits_and_separators(benchmark::State& state) {
  run_all_detections(state, digits_and_separators(size_of(state)));
}
void all_detections_written_numbers(benchmark::State& state) {
  run_all_detections(state, written_numbers(size_of(state)));
}
// Texts that a web-address search could rescan: host-like labels with no known top-level
// domain after them, and one address with no end.
void all_detections_dotted_labels(benchmark::State& state) {
  run_all_detections(state, repeated("ab-c.", size_of(state)));
}
void all_detections_endless_address(benchmark::State& state) {
  run_all_detections(state, "https://" + repeated("ab/", size_of(state)));
}
void identifier_scan_digits_and_separators(benchmark::State& state) {
  run_identifier_scan(state, digits_and_separators(size_of(state)));
}
void identifier_scan_digit_run(benchmark::State& state) {
  run_identifier_scan(state, std::string(size_of(state), '5'));
}
void identifier_scan_spaced_digits(benchmark::State& state) {
  run_identifier_scan(state, repeated("55 ", size_of(state)));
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
BENCHMARK(all_detections_realistic)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(all_detections_digits_and_separators)
    ->Arg(megabyte)
    ->Arg(5 * megabyte)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(all_detections_written_numbers)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(all_detections_dotted_labels)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(all_detections_endless_address)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(identifier_scan_digits_and_separators)
    ->Arg(megabyte)
    ->Arg(5 * megabyte)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(identifier_scan_digit_run)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(identifier_scan_spaced_digits)->Arg(megabyte)->Arg(5 * megabyte)->Unit(benchmark::kMillisecond);
BENCHMARK(defining_address_pattern)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
