#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "ner/dense.hpp"
#include "ner/model_config.hpp"
#include "ner/safetensors.hpp"

namespace orvessa::ner {

struct bert_layer_weights {
  const float *query_weight, *query_bias, *key_weight, *key_bias, *value_weight, *value_bias;
  const float *attention_output_weight, *attention_output_bias, *attention_norm_weight, *attention_norm_bias;
  const float *intermediate_weight, *intermediate_bias, *output_weight, *output_bias;
  const float *output_norm_weight, *output_norm_bias;
  // The dense weights in the packed layout, when the model's kernel uses it (else nullptr).
  const float *query_packed, *key_packed, *value_packed, *attention_output_packed, *intermediate_packed,
      *output_packed;
};

// A BERT token-classification model whose weights live in a memory-mapped safetensors
// file (F32 tensors are used in place; F16 and BF16 ones are converted once). Movable.
struct bert_model {
  bert_config config;
  safetensors_file file;
  std::vector<std::vector<float>> converted;  // owns the tensors that are not used in place
  const float *word_embeddings = nullptr, *position_embeddings = nullptr, *token_type_embeddings = nullptr;
  const float *embedding_norm_weight = nullptr, *embedding_norm_bias = nullptr;
  std::vector<bert_layer_weights> layers;
  const float *classifier_weight = nullptr, *classifier_bias = nullptr, *classifier_packed = nullptr;
  // The packed weights, after a header of packed_header_bytes: packed here (`packed`), or
  // mapped from the cache file an earlier process wrote (`packed_file`, then packed_from_cache).
  packed_weights packed;
  mapped_file packed_file;
  bool packed_from_cache = false;
  instruction_set instructions = instruction_set::portable;  // of the element-wise kernels
  dense_kernel kernel = dense_kernel::blas;                  // how the dense layers are multiplied
  dense_kernel packed_for = dense_kernel::blas;              // the kernel whose layout `packed` has
};

// Loads the weights with the names HuggingFace's BertForTokenClassification uses,
// checking every shape against the config; the kernels are the fastest of the instruction
// set the engine uses here (usable_instruction_set). With packed_cache_dir, the packed
// weights are mapped from the copy an earlier load wrote there, or packed and written there
// (a failure to write only costs the next load its packing).
bert_model load_bert_model(const std::filesystem::path& safetensors_path, bert_config config,
                           const std::optional<std::filesystem::path>& packed_cache_dir = {});

// The classifier's logits for a batch of token sequences, each already framed by
// [CLS] and [SEP] and at most max_position_embeddings long. The result holds one row
// of id2label.size() logits per token, the sequences one after another.
std::vector<float> classify_tokens(const bert_model& model, const std::vector<std::vector<int>>& sequences);

}  // namespace orvessa::ner
