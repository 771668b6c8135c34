#include "ner/bert.hpp"

#include <cblas.h>

#include <Eigen/Core>
#include <algorithm>
#include <cmath>
#include <string>

#include "ner/dense.hpp"
#include "ner/packed_cache.hpp"
#include "ner/parallel.hpp"
#include "ner/vector_math.hpp"

namespace orvessa::ner {

namespace {

// OpenBLAS runs single-threaded while we spread small GEMMs over the cores ourselves.
struct single_threaded_blas {
  int previous = openblas_get_num_threads();
  single_threaded_blas() { openblas_set_num_threads(1); }
  ~single_threaded_blas() { openblas_set_num_threads(previous); }
  single_threaded_blas(const single_threaded_blas&) = delete;
  single_threaded_blas& operator=(const single_threaded_blas&) = delete;
};

struct tensor_loader {
  bert_model& model;
  std::string prefix;

  const float* operator()(const std::string& name, const std::vector<int64_t>& shape) {
    std::vector<float> storage;
    const float* data = tensor_as_f32(model.file, prefix + name, shape, storage);
    if (!storage.empty()) {
      model.converted.push_back(std::move(storage));
      data = model.converted.back().data();
    }
    return data;
  }
};

// x = LayerNorm(x + residual) row by row, in place.
void add_and_normalize(float* x, const float* residual, int rows, int width, const float* weight,
                       const float* bias, float eps) {
  const Eigen::Map<const Eigen::ArrayXf> gamma(weight, width), beta(bias, width);
  parallel_ranges(static_cast<size_t>(rows), 256, [&](size_t, size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      Eigen::Map<Eigen::ArrayXf> row(x + r * width, width);
      if (residual) row += Eigen::Map<const Eigen::ArrayXf>(residual + r * width, width);
      const float mean = row.mean();
      row -= mean;
      const float variance = row.square().mean();
      row = row * (1.0f / std::sqrt(variance + eps)) * gamma + beta;
    }
  });
}

// The packed copies the model's kernel reads, made once rather than on every call (the
// tensors spread over the cores), or mapped from the cache when an earlier load wrote them.
void pack_dense_weights(bert_model& model, const std::optional<std::filesystem::path>& cache_dir) {
  const int hidden = model.config.hidden_size, inner = model.config.intermediate_size;
  struct packing {
    const float* weight;
    int features, inputs;
    const float** packed;
  };
  std::vector<packing> jobs;
  for (bert_layer_weights& w : model.layers) {
    jobs.push_back({w.query_weight, hidden, hidden, &w.query_packed});
    jobs.push_back({w.key_weight, hidden, hidden, &w.key_packed});
    jobs.push_back({w.value_weight, hidden, hidden, &w.value_packed});
    jobs.push_back({w.attention_output_weight, hidden, hidden, &w.attention_output_packed});
    jobs.push_back({w.intermediate_weight, inner, hidden, &w.intermediate_packed});
    jobs.push_back({w.output_weight, hidden, inner, &w.output_packed});
  }
  jobs.push_back({model.classifier_weight, static_cast<int>(model.config.id2label.size()), hidden,
                  &model.classifier_packed});
  model.packed_for = model.kernel;
  std::vector<size_t> offsets;  // in floats, from the start of the header
  size_t floats = packed_header_bytes / sizeof(float);
  for (const packing& job : jobs) {
    offsets.push_back(floats);
    floats += packed_floats(job.features, job.inputs, model.kernel);
  }
  const size_t payload_bytes = floats * sizeof(float) - packed_header_bytes;
  const auto point_into = [&](const float* start) {
    for (size_t j = 0; j < jobs.size(); ++j) *jobs[j].packed = start + offsets[j];
  };

  std::string identity;
  std::filesystem::path cache_path;
  if (cache_dir) {
    identity = packed_identity(model.file, model.kernel, payload_bytes);
    cache_path = packed_cache_path(*cache_dir, identity);
    if (std::optional<mapped_file> cached = open_packed_cache(cache_path, identity, payload_bytes)) {
      model.packed_file = std::move(*cached);
      model.packed_from_cache = true;
      point_into(reinterpret_cast<const float*>(model.packed_file.bytes().data()));
      return;
    }
  }
  model.packed = allocate_packed(floats);
  point_into(model.packed.data);
  parallel_ranges(jobs.size(), 1, [&](size_t, size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j)
      pack_into(model.packed.data + offsets[j], jobs[j].weight, jobs[j].features, jobs[j].inputs,
                model.kernel);
  });
  if (!cache_dir) return;
  const std::span<std::byte> file(reinterpret_cast<std::byte*>(model.packed.data), floats * sizeof(float));
  try {
    write_packed_header(file, identity);
    write_packed_cache(cache_path, file);
  } catch (const std::exception&) {
    // The cache only saves later loads their packing: a folder that cannot be written to (a
    // read-only profile, a full disk) leaves this load as it is.
  }
}

}  // namespace

bert_model load_bert_model(const std::filesystem::path& safetensors_path, bert_config config,
                           const std::optional<std::filesystem::path>& packed_cache_dir) {
  bert_model model;
  model.config = std::move(config);
  model.file = open_safetensors(safetensors_path);
  const bert_config& c = model.config;
  const int64_t hidden = c.hidden_size, inner = c.intermediate_size;
  tensor_loader load{model, find_tensor(model.file, "bert.embeddings.word_embeddings.weight") ? "bert." : ""};
  model.word_embeddings = load("embeddings.word_embeddings.weight", {c.vocab_size, hidden});
  model.position_embeddings =
      load("embeddings.position_embeddings.weight", {c.max_position_embeddings, hidden});
  model.token_type_embeddings = load("embeddings.token_type_embeddings.weight", {c.type_vocab_size, hidden});
  model.embedding_norm_weight = load("embeddings.LayerNorm.weight", {hidden});
  model.embedding_norm_bias = load("embeddings.LayerNorm.bias", {hidden});
  for (int i = 0; i < c.num_hidden_layers; ++i) {
    const std::string p = "encoder.layer." + std::to_string(i) + ".";
    bert_layer_weights w{};
    w.query_weight = load(p + "attention.self.query.weight", {hidden, hidden});
    w.query_bias = load(p + "attention.self.query.bias", {hidden});
    w.key_weight = load(p + "attention.self.key.weight", {hidden, hidden});
    w.key_bias = load(p + "attention.self.key.bias", {hidden});
    w.value_weight = load(p + "attention.self.value.weight", {hidden, hidden});
    w.value_bias = load(p + "attention.self.value.bias", {hidden});
    w.attention_output_weight = load(p + "attention.output.dense.weight", {hidden, hidden});
    w.attention_output_bias = load(p + "attention.output.dense.bias", {hidden});
    w.attention_norm_weight = load(p + "attention.output.LayerNorm.weight", {hidden});
    w.attention_norm_bias = load(p + "attention.output.LayerNorm.bias", {hidden});
    w.intermediate_weight = load(p + "intermediate.dense.weight", {inner, hidden});
    w.intermediate_bias = load(p + "intermediate.dense.bias", {inner});
    w.output_weight = load(p + "output.dense.weight", {hidden, inner});
    w.output_bias = load(p + "output.dense.bias", {hidden});
    w.output_norm_weight = load(p + "output.LayerNorm.weight", {hidden});
    w.output_norm_bias = load(p + "output.LayerNorm.bias", {hidden});
    model.layers.push_back(w);
  }
  load.prefix.clear();
  const int64_t labels = static_cast<int64_t>(c.id2label.size());
  model.classifier_weight = load("classifier.weight", {labels, hidden});
  model.classifier_bias = load("classifier.bias", {labels});
  model.instructions = usable_instruction_set();
  model.kernel = best_dense_kernel(model.instructions);
  if (model.kernel != dense_kernel::blas) pack_dense_weights(model, packed_cache_dir);
  return model;
}

std::vector<float> classify_tokens(const bert_model& model, const std::vector<std::vector<int>>& sequences) {
  const bert_config& c = model.config;
  const int hidden = c.hidden_size, inner = c.intermediate_size, heads = c.num_attention_heads;
  const int head_size = hidden / heads;
  const int labels = static_cast<int>(c.id2label.size());
  int rows = 0, longest = 0;
  for (const auto& sequence : sequences) {
    if (sequence.size() > static_cast<size_t>(c.max_position_embeddings))
      throw model_error("a token sequence is longer than the model's " +
                        std::to_string(c.max_position_embeddings) + " positions");
    rows += static_cast<int>(sequence.size());
    longest = std::max(longest, static_cast<int>(sequence.size()));
  }
  std::vector<float> logits(static_cast<size_t>(rows) * labels);
  if (rows == 0) return logits;

  // Every sequence's tokens are rows of one matrix: the dense layers run as single GEMMs
  // over the whole batch, and only attention looks at one sequence at a time.
  std::vector<float> x(static_cast<size_t>(rows) * hidden), attended(x.size()), qkv(x.size() * 3);
  std::vector<float> intermediate(static_cast<size_t>(rows) * inner);
  struct attention_task {
    int first_row, length, head;
  };
  std::vector<attention_task> attention_tasks;
  // Per core: one head's scores [length x length], its values transposed
  // [head_size x length], and dense workspace.
  std::vector<float> attention_scores(core_count() * static_cast<size_t>(longest) * longest);
  std::vector<float> values_by_column(core_count() * static_cast<size_t>(head_size) * longest);
  std::vector<std::vector<std::byte>> attention_workspaces(core_count());
  for (int first = 0; const auto& sequence : sequences) {
    for (int h = 0; h < heads; ++h) attention_tasks.push_back({first, static_cast<int>(sequence.size()), h});
    first += static_cast<int>(sequence.size());
  }

  for (size_t s = 0, row = 0; s < sequences.size(); ++s) {
    for (size_t position = 0; position < sequences[s].size(); ++position, ++row) {
      const int id = sequences[s][position];
      if (id < 0 || id >= c.vocab_size)
        throw model_error("token id " + std::to_string(id) + " is outside the vocabulary");
      Eigen::Map<Eigen::ArrayXf> out(x.data() + row * hidden, hidden);
      out =
          Eigen::Map<const Eigen::ArrayXf>(model.word_embeddings + static_cast<size_t>(id) * hidden, hidden) +
          Eigen::Map<const Eigen::ArrayXf>(model.position_embeddings + position * hidden, hidden) +
          Eigen::Map<const Eigen::ArrayXf>(model.token_type_embeddings, hidden);
    }
  }
  add_and_normalize(x.data(), nullptr, rows, hidden, model.embedding_norm_weight, model.embedding_norm_bias,
                    c.layer_norm_eps);

  // Packed weights only serve the kernel they were packed for (tests switch kernels).
  const auto packed = [&](const float* weights) {
    return model.kernel == model.packed_for ? weights : nullptr;
  };
  std::vector<std::byte> workspace;
  const auto linear = [&](const float* in, int inputs, const dense_target& target) {
    apply_dense({in, rows, inputs}, {&target, 1}, workspace, model.kernel);
  };
  const float scale = 1.0f / std::sqrt(static_cast<float>(head_size));
  const dense_kernel attention_kernel = single_precision_kernel(model.kernel);
  const int qkv_width = 3 * hidden;
  for (const bert_layer_weights& w : model.layers) {
    const dense_target query_key_value[] = {
        {w.query_weight, w.query_bias, hidden, qkv.data(), qkv_width, 0, packed(w.query_packed)},
        {w.key_weight, w.key_bias, hidden, qkv.data() + hidden, qkv_width, 0, packed(w.key_packed)},
        {w.value_weight, w.value_bias, hidden, qkv.data() + static_cast<size_t>(2) * hidden, qkv_width, 0,
         packed(w.value_packed)}};
    apply_dense({x.data(), rows, hidden}, query_key_value, workspace, model.kernel);
    {
      // One task per sequence and head, spread over the cores, each on one thread.
      const single_threaded_blas blas;
      parallel_ranges(attention_tasks.size(), 1, [&](size_t part, size_t begin, size_t end) {
        float* scores = attention_scores.data() + part * static_cast<size_t>(longest) * longest;
        float* values = values_by_column.data() + part * static_cast<size_t>(head_size) * longest;
        std::vector<std::byte>& own_workspace = attention_workspaces[part];
        for (size_t t = begin; t < end; ++t) {
          const auto [first, n, h] = attention_tasks[t];
          const float* query =
              qkv.data() + static_cast<size_t>(first) * qkv_width + static_cast<size_t>(h) * head_size;
          const float* key = query + hidden;
          const float* value = query + static_cast<size_t>(2) * hidden;
          float* out =
              attended.data() + static_cast<size_t>(first) * hidden + static_cast<size_t>(h) * head_size;
          if (model.kernel == dense_kernel::amx) {
            attend_amx({query, key, value, n, head_size, qkv_width, out, hidden}, scale, own_workspace);
            continue;
          }
          // scores = softmax(scale * query key^T)
          const dense_target keys{key, nullptr, n, scores, n, qkv_width};
          apply_dense({query, n, head_size, qkv_width}, {&keys, 1}, own_workspace, attention_kernel, 1);
          softmax_rows(scores, n, n, scale, model.instructions);
          // attended = scores value, with value's columns as the layer's weight rows
          for (int j = 0; j < n; ++j)
            for (int d = 0; d < head_size; ++d)
              values[static_cast<size_t>(d) * n + j] = value[static_cast<size_t>(j) * qkv_width + d];
          const dense_target mix{values, nullptr, head_size, out, hidden};
          apply_dense({scores, n, n}, {&mix, 1}, own_workspace, attention_kernel, 1);
        }
      });
    }
    // attention output: x = LayerNorm(x + dense(attended))
    linear(attended.data(), hidden,
           {w.attention_output_weight, w.attention_output_bias, hidden, qkv.data(), hidden, 0,
            packed(w.attention_output_packed)});
    add_and_normalize(x.data(), qkv.data(), rows, hidden, w.attention_norm_weight, w.attention_norm_bias,
                      c.layer_norm_eps);
    linear(x.data(), hidden,
           {w.intermediate_weight, w.intermediate_bias, inner, intermediate.data(), inner, 0,
            packed(w.intermediate_packed)});
    activate(intermediate.data(), intermediate.size(), c.hidden_act, model.instructions);
    linear(intermediate.data(), inner,
           {w.output_weight, w.output_bias, hidden, qkv.data(), hidden, 0, packed(w.output_packed)});
    add_and_normalize(x.data(), qkv.data(), rows, hidden, w.output_norm_weight, w.output_norm_bias,
                      c.layer_norm_eps);
  }
  linear(x.data(), hidden,
         {model.classifier_weight, model.classifier_bias, labels, logits.data(), labels, 0,
          packed(model.classifier_packed)});
  return logits;
}

}  // namespace orvessa::ner
