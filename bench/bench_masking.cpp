// Masking and restoring speed on a large document: about 1 MB of Turkish text and 2,000
// aliases; restoring with hostile metadata.
//   cmake --build build --target bench_masking && build/bin/bench_masking
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "metadata/masking.hpp"

namespace {

using orvessa::metadata::metadata_document;
using orvessa::metadata::metadata_item;

const std::vector<std::string> given_names = {"Ahmet",   "Ayşe",  "Mehmet",  "Fatma", "Ali",     "Zeynep",
                                              "Mustafa", "Elif",  "Hüseyin", "Emine", "İbrahim", "Şükrü",
                                              "Gül",     "Çağla", "Öykü",    "Ilgaz"};
const std::vector<std::string> surnames = {"Yılmaz", "Kaya",  "Demir",  "Şahin",  "Çelik", "Yıldız",
                                           "Öztürk", "Aydın", "Arslan", "Doğan",  "Kılıç", "Aslan",
                                           "Çetin",  "Koç",   "Kurt",   "Özdemir"};
const std::vector<std::string> filler = {"ve",       "ile",     "dosyası",   "tarihinde", "sözleşme",
                                         "taraflar", "madde",   "hükümleri", "uyarınca",  "başvuru",
                                         "müvekkil", "mahkeme", "karar",     "gereği"};

// `groups` person groups of two aliases each ("Ad Soyad" and "Soyad<n>"); the text mentions
// `present` of them, with suffixes, among filler words, until it reaches `bytes`.
struct masking_case {
  std::string text;
  metadata_document document;
};

masking_case make_case(int groups, int present, std::size_t bytes) {
  std::mt19937 random(7);
  masking_case c;
  std::vector<std::string> aliases;
  for (int g = 0; g < groups; ++g) {
    const std::string full = given_names[g % given_names.size()] + std::to_string(g) + " " +
                             surnames[(g / given_names.size()) % surnames.size()];
    const std::string short_form = surnames[g % surnames.size()] + std::to_string(g);
    char mask[32];
    std::snprintf(mask, sizeof mask, "[KISI_%03d]", g + 1);
    c.document.entities.push_back(
        {"", "KISI", "unknown", full, std::nullopt, {full, short_form}, mask, "high"});
    if (g < present) {
      aliases.push_back(full);
      aliases.push_back(short_form);
    }
  }
  const std::vector<std::string> suffixes = {"", "'in", "’e", "'ın", ""};
  while (c.text.size() < bytes) {
    for (int w = 0; w < 12; ++w) c.text += filler[random() % filler.size()] + " ";
    if (!aliases.empty())
      c.text += aliases[random() % aliases.size()] + suffixes[random() % suffixes.size()] + " ";
    if (random() % 8 == 0) c.text += "\n";
  }
  return c;
}

void BM_MaskLargeDocument(benchmark::State& state) {
  const masking_case c =
      make_case(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1 << 20);
  for (auto _ : state)
    benchmark::DoNotOptimize(orvessa::metadata::apply_masking_from_json(c.text, c.document));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.text.size()));
}
// Arguments: groups (two aliases each) and how many of them the text mentions. 1,000 groups
// are 2,000 aliases; 2,000 groups are 4,000.
BENCHMARK(BM_MaskLargeDocument)
    ->Args({1000, 1000})
    ->Args({2000, 2000})
    ->Args({2000, 200})
    ->Args({2000, 0})
    ->Unit(benchmark::kMillisecond);

void BM_RestoreLargeDocument(benchmark::State& state) {
  const masking_case c =
      make_case(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)), 1 << 20);
  const std::string masked = orvessa::metadata::apply_masking_from_json(c.text, c.document);
  for (auto _ : state)
    benchmark::DoNotOptimize(orvessa::metadata::restore_masks_from_json(masked, c.document));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * masked.size()));
}
// Argument: groups, all of them masked in the text.
BENCHMARK(BM_RestoreLargeDocument)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Hostile metadata on the same megabyte: every value holds the next group's code twice (each
// code expands into the next, 1,000 deep), or the first group's value is a megabyte of its own
// code. Restoring reads no value again, so the output is the text with each code replaced once.
void BM_RestoreHostileMetadata(benchmark::State& state) {
  masking_case c = make_case(1000, 1000, 1 << 20);
  const std::string masked = orvessa::metadata::apply_masking_from_json(c.text, c.document);
  auto& items = c.document.entities;
  if (state.range(0) == 0) {
    for (std::size_t g = 0; g + 1 < items.size(); ++g)
      items[g].canonical_value = items[g + 1].mask + items[g + 1].mask;
  } else {
    std::string value;
    while (value.size() < (1 << 20)) value += items[0].mask;
    items[0].canonical_value = value;
  }
  std::size_t restored = 0;
  for (auto _ : state) restored = orvessa::metadata::restore_masks_from_json(masked, c.document).size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * masked.size()));
  state.counters["restored_bytes"] = static_cast<double>(restored);
}
// Argument: 0 for codes expanding into each other, 1 for the megabyte value.
BENCHMARK(BM_RestoreHostileMetadata)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
