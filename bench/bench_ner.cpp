// Named-entity engine speed: the BERT forward pass at 128, 384 and 510 tokens, model
// loading, the machine's sgemm peak (OpenBLAS and Eigen) measured in the same run, and
// the cost of spreading one call over the cores.
// The model comes from ORVESSA_NER_BENCH_MODEL (a folder in HuggingFace layout);
// bench/ner_vs_torch.py makes a bert-base-sized one and compares with PyTorch.
#include <benchmark/benchmark.h>
#include <cblas.h>
#include <sys/resource.h>

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ner/engine.hpp"
#include "ner/model_config.hpp"
#include "ner/parallel.hpp"

namespace {

using namespace orvessa::ner;

std::optional<std::filesystem::path> bench_model_dir() {
  const char* dir = std::getenv("ORVESSA_NER_BENCH_MODEL");
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

// Peak resident memory of this program. VmHWM, unlike getrusage's maximum, does not
// count the memory of the parent the process was forked from before exec.
double max_rss_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The same token ids as the PyTorch side uses: [CLS], then a fixed pseudo-random walk
// through the vocabulary, then [SEP].
std::vector<int> bench_sequence(int length, int vocab_size) {
  std::vector<int> ids = {2};
  for (int i = 0; ids.size() + 1 < static_cast<size_t>(length); ++i)
    ids.push_back(1000 + (i * 7919) % (vocab_size - 1000));
  ids.push_back(3);
  return ids;
}

// Floating-point operations of one forward pass (multiply-add = 2).
double forward_flops(const bert_config& c, double n) {
  const double h = c.hidden_size, inner = c.intermediate_size;
  const double per_layer = 2 * n * (4 * h * h + 2 * h * inner) + 2 * 2 * n * n * h;
  return c.num_hidden_layers * per_layer + 2 * n * h * static_cast<double>(c.id2label.size());
}

void BM_forward(benchmark::State& state) {
  const auto dir = bench_model_dir();
  if (!dir) return state.SkipWithError("set ORVESSA_NER_BENCH_MODEL to a model folder");
  ner_engine engine = load_ner_engine(*dir);
  const std::vector<std::vector<int>> batch = {
      bench_sequence(static_cast<int>(state.range(0)), engine.model.config.vocab_size)};
  const std::vector<float> logits = classify_tokens(engine.model, batch);  // also pages the weights in
  for (auto _ : state) benchmark::DoNotOptimize(classify_tokens(engine.model, batch));
  // How far the kernel in use lands from OpenBLAS's single precision on this model.
  const dense_kernel kernel = engine.model.kernel;
  engine.model.kernel = dense_kernel::blas;
  const std::vector<float> single_precision = classify_tokens(engine.model, batch);
  engine.model.kernel = kernel;
  double difference = 0, largest = 0;
  for (size_t i = 0; i < logits.size(); ++i) {
    difference = std::max<double>(difference, std::abs(logits[i] - single_precision[i]));
    largest = std::max<double>(largest, std::abs(single_precision[i]));
  }
  state.counters["logit_diff_vs_sgemm"] = difference;
  state.counters["largest_logit"] = largest;
  state.counters["amx"] = kernel == dense_kernel::amx;
  state.counters["instruction_set"] = static_cast<double>(engine.model.instructions);
  state.counters["kernel"] = static_cast<double>(kernel);
  state.counters["GFLOPS"] =
      benchmark::Counter(forward_flops(engine.model.config, static_cast<double>(state.range(0))),
                         benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
  state.counters["max_rss_MB"] = max_rss_mb();
}
BENCHMARK(BM_forward)->Arg(128)->Arg(384)->Arg(510)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model's weights loaded and packed (cached:0), or their packed copy mapped from the
// cache an earlier load wrote (cached:1, as every start after the first one).
void BM_load(benchmark::State& state) {
  const auto dir = bench_model_dir();
  if (!dir) return state.SkipWithError("set ORVESSA_NER_BENCH_MODEL to a model folder");
  const bert_config config = read_bert_config(*dir / "config.json");
  std::optional<std::filesystem::path> cache;
  if (state.range(0)) {
    cache = std::filesystem::temp_directory_path() / "orvessa-bench-packed";
    load_bert_model(*dir / "model.safetensors", config, cache);
  }
  for (auto _ : state) benchmark::DoNotOptimize(load_bert_model(*dir / "model.safetensors", config, cache));
  if (cache) std::filesystem::remove_all(*cache);
  state.counters["max_rss_MB"] = max_rss_mb();
}
BENCHMARK(BM_load)->ArgName("cached")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// sgemm in the shape of the feed-forward layer at 510 tokens, and a large square one.
void BM_sgemm_openblas(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1)),
            k = static_cast<int>(state.range(2));
  std::vector<float> a(static_cast<size_t>(m) * k, 0.5f), b(static_cast<size_t>(n) * k, 0.25f),
      c(static_cast<size_t>(m) * n);
  for (auto _ : state) {
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, m, n, k, 1.0f, a.data(), k, b.data(), k, 0.0f,
                c.data(), n);
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["GFLOPS"] = benchmark::Counter(
      2.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_sgemm_openblas)
    ->Args({510, 3072, 768})
    ->Args({2048, 2048, 2048})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_sgemm_eigen(benchmark::State& state) {
  using matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1)),
            k = static_cast<int>(state.range(2));
  const matrix a = matrix::Constant(m, k, 0.5f), b = matrix::Constant(n, k, 0.25f);
  matrix c(m, n);
  for (auto _ : state) {
    c.noalias() = a * b.transpose();
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["GFLOPS"] = benchmark::Counter(
      2.0 * m * n * k, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_sgemm_eigen)
    ->Args({510, 3072, 768})
    ->Args({2048, 2048, 2048})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The instruction set a kernel needs.
instruction_set needed_for(dense_kernel kernel) {
  return kernel == dense_kernel::avx2_int8 ? instruction_set::avx2 : static_cast<instruction_set>(kernel);
}

// One dense layer through apply_dense with each kernel (0 OpenBLAS, 1 AVX2, 2 AVX-512, 3
// bytes on AVX-512 VNNI, 4 AMX, 5 bytes on AVX2; the first five numbered as the instruction
// sets they need; the kernels on weights packed
// beforehand, as the model packs them at load), in the shapes of the encoder's layers; the weights come from
// a pool larger than the caches, as in a forward pass, where each layer's weights are read once.
void BM_dense(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0)), features = static_cast<int>(state.range(1)),
            inputs = static_cast<int>(state.range(2));
  const auto kernel = static_cast<dense_kernel>(state.range(3));
  if (needed_for(kernel) > usable_instruction_set())
    return state.SkipWithError("this processor lacks the instructions");
  const size_t weight_count = static_cast<size_t>(features) * inputs;
  const size_t pool = std::max<size_t>(1, (size_t{1} << 28) / (weight_count * sizeof(float)));  // 256 MB
  std::vector<float> in(static_cast<size_t>(rows) * inputs, 0.5f), weights(pool * weight_count, 0.25f),
      bias(features, 0.1f), out(static_cast<size_t>(rows) * features);
  std::vector<packed_weights> packed;
  if (kernel != dense_kernel::blas)
    for (size_t i = 0; i < pool; ++i)
      packed.push_back(pack_weights(weights.data() + i * weight_count, features, inputs, kernel));
  std::vector<std::byte> workspace;
  size_t next = 0;
  for (auto _ : state) {
    const dense_target target{
        weights.data() + next * weight_count,        bias.data(), features, out.data(), features, 0,
        packed.empty() ? nullptr : packed[next].data};
    apply_dense({in.data(), rows, inputs}, {&target, 1}, workspace, kernel);
    benchmark::DoNotOptimize(out.data());
    next = (next + 1) % pool;
  }
  state.counters["GFLOPS"] =
      benchmark::Counter(2.0 * rows * features * inputs, benchmark::Counter::kIsIterationInvariantRate,
                         benchmark::Counter::kIs1000);
}
BENCHMARK(BM_dense)
    ->ArgsProduct({{128, 510}, {768, 3072}, {768}, {0, 1, 2, 3, 4, 5}})
    ->ArgsProduct({{128, 510}, {768}, {3072}, {0, 1, 2, 3, 4, 5}})
    ->ArgsProduct({{510}, {256, 1024}, {256}, {2, 3, 4}})
    ->ArgsProduct({{510}, {256}, {1024}, {2, 3, 4}})
    ->ArgNames({"rows", "features", "inputs", "kernel"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What spreading one call over the cores costs: run_parts with bodies that do nothing,
// once per dense layer, attention block and normalisation of a forward pass.
void BM_run_parts(benchmark::State& state) {
  const size_t parts = std::min<size_t>(core_count(), 2);
  for (auto _ : state) run_parts(parts, [](size_t part) { benchmark::DoNotOptimize(part); });
}
BENCHMARK(BM_run_parts)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
