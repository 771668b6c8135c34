#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvessa::ner {

enum class activation { gelu, gelu_tanh, relu };

// The sizes and labels of a BERT token-classification model (its config.json).
struct bert_config {
  int vocab_size = 0;
  int hidden_size = 0;
  int num_hidden_layers = 0;
  int num_attention_heads = 0;
  int intermediate_size = 0;
  int max_position_embeddings = 0;
  int type_vocab_size = 0;
  float layer_norm_eps = 1e-12f;
  activation hidden_act = activation::gelu;
  std::vector<std::string> id2label;  // index = class id
};

// How the text is normalised before WordPiece (tokenizer_config.json).
struct tokenizer_settings {
  bool do_lower_case = true;
  bool strip_accents = true;  // when not given, follows do_lower_case
  bool tokenize_chinese_chars = true;
  std::string unk_token = "[UNK]";
  std::string cls_token = "[CLS]";
  std::string sep_token = "[SEP]";
};

bert_config read_bert_config(const std::filesystem::path& config_json);
// A missing file gives the defaults of a BERT tokenizer.
tokenizer_settings read_tokenizer_settings(const std::filesystem::path& tokenizer_config_json);

}  // namespace orvessa::ner
