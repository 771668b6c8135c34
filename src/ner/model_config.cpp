#include "ner/model_config.hpp"

#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "base/bounded_json.hpp"

#include "ner/safetensors.hpp"

namespace orvessa::ner {

namespace {

// The largest model configuration or tokenizer setting file read; real ones hold a few kilobytes.
constexpr std::uintmax_t settings_size_limit = 1 << 20;

// A value from a settings file as a message quotes it: at most its first 200 bytes.
std::string excerpt(const std::string& value) {
  constexpr std::size_t most = 200;
  if (value.size() <= most) return value;
  std::size_t cut = most;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return value.substr(0, cut) + "...";
}

nlohmann::json read_json(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::file_size(path, error) > settings_size_limit && !error)
    throw model_error("'" + path.string() + "' is larger than 1 MB, too large for a model settings file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw model_error("cannot open '" + path.string() + "'");
  std::string text;
  text.resize(settings_size_limit + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) throw model_error("cannot read '" + path.string() + "'");
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > settings_size_limit)
    throw model_error("'" + path.string() + "' is larger than 1 MB, too large for a model settings file");
  try {
    return base::parse_bounded_json(text);
  } catch (const nlohmann::json::exception& error) {
    throw model_error("'" + path.string() + "' is not valid JSON: " + error.what());
  } catch (const base::json_nested_too_deep& error) {
    throw model_error("'" + path.string() + "' is not a model settings file: " + error.what());
  }
}

int positive_int(const nlohmann::json& config, const char* key, const std::filesystem::path& path,
                 int fallback = 0) {
  const auto it = config.find(key);
  if (it == config.end()) {
    if (fallback > 0) return fallback;
    throw model_error("'" + path.string() + "' lacks " + key);
  }
  if (!it->is_number_integer() || it->get<int64_t>() <= 0 || it->get<int64_t>() > (1 << 24))
    throw model_error("'" + path.string() + "': " + key + " is not a sensible positive integer");
  return it->get<int>();
}

}  // namespace

bert_config read_bert_config(const std::filesystem::path& path) {
  const nlohmann::json config = read_json(path);
  if (!config.is_object()) throw model_error("'" + path.string() + "' is not a JSON object");
  bert_config result;
  result.vocab_size = positive_int(config, "vocab_size", path);
  result.hidden_size = positive_int(config, "hidden_size", path);
  result.num_hidden_layers = positive_int(config, "num_hidden_layers", path);
  result.num_attention_heads = positive_int(config, "num_attention_heads", path);
  result.intermediate_size = positive_int(config, "intermediate_size", path);
  result.max_position_embeddings = positive_int(config, "max_position_embeddings", path, 512);
  result.type_vocab_size = positive_int(config, "type_vocab_size", path, 2);
  if (result.hidden_size % result.num_attention_heads != 0)
    throw model_error("'" + path.string() + "': hidden_size is not a multiple of num_attention_heads");
  if (const auto eps = config.find("layer_norm_eps"); eps != config.end()) {
    if (!eps->is_number() || eps->get<double>() < 0)
      throw model_error("'" + path.string() + "': bad layer_norm_eps");
    result.layer_norm_eps = eps->get<float>();
  }
  if (const auto act = config.find("hidden_act"); act != config.end()) {
    const std::string name = act->is_string() ? act->get<std::string>() : "";
    if (name == "gelu")
      result.hidden_act = activation::gelu;
    else if (name == "gelu_new" || name == "gelu_pytorch_tanh")
      result.hidden_act = activation::gelu_tanh;
    else if (name == "relu")
      result.hidden_act = activation::relu;
    else
      throw model_error("'" + path.string() + "': unsupported hidden_act '" +
                        excerpt(act->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + "'");
  }
  if (const auto type = config.find("position_embedding_type");
      type != config.end() && !(type->is_string() && type->get<std::string>() == "absolute"))
    throw model_error("'" + path.string() + "': only absolute position embeddings are supported");

  const auto labels = config.find("id2label");
  if (labels == config.end() || !labels->is_object() || labels->empty())
    throw model_error("'" + path.string() + "' lacks id2label");
  result.id2label.assign(labels->size(), std::string());
  std::vector<bool> seen(labels->size(), false);
  for (const auto& [key, value] : labels->items()) {
    size_t id = 0;
    try {
      size_t used = 0;
      const unsigned long parsed = std::stoul(key, &used);
      if (used != key.size()) throw std::invalid_argument(key);
      id = parsed;
    } catch (const std::exception&) {
      throw model_error("'" + path.string() + "': id2label key '" + excerpt(key) + "' is not a number");
    }
    if (id >= seen.size() || seen[id] || !value.is_string())
      throw model_error("'" + path.string() + "': id2label must number its labels 0 to " +
                        std::to_string(seen.size() - 1));
    seen[id] = true;
    result.id2label[id] = value.get<std::string>();
  }
  return result;
}

tokenizer_settings read_tokenizer_settings(const std::filesystem::path& path) {
  tokenizer_settings settings;
  if (!std::filesystem::exists(path)) return settings;
  const nlohmann::json config = read_json(path);
  if (!config.is_object()) throw model_error("'" + path.string() + "' is not a JSON object");
  auto flag = [&](const char* key, bool& target) {
    const auto it = config.find(key);
    if (it != config.end() && it->is_boolean()) target = it->get<bool>();
  };
  // Special tokens are either plain strings or {"content": ...} objects.
  auto token = [&](const char* key, std::string& target) {
    const auto it = config.find(key);
    if (it == config.end()) return;
    if (it->is_string())
      target = it->get<std::string>();
    else if (it->is_object() && it->contains("content") && (*it)["content"].is_string())
      target = (*it)["content"].get<std::string>();
  };
  flag("do_lower_case", settings.do_lower_case);
  settings.strip_accents = settings.do_lower_case;
  flag("strip_accents", settings.strip_accents);
  flag("tokenize_chinese_chars", settings.tokenize_chinese_chars);
  token("unk_token", settings.unk_token);
  token("cls_token", settings.cls_token);
  token("sep_token", settings.sep_token);
  return settings;
}

}  // namespace orvessa::ner
