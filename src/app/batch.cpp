#include "app/batch.hpp"

#include <algorithm>

#include "app/masking.hpp"
#include "base/paths.hpp"
#include "metadata/companion_files.hpp"

namespace orvessa::app {
namespace {

// The first line of a box and its advice line; without advice, the first line with the next one
// when the first only introduces it ("...: ").
std::string short_reason(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.empty()) return {};
  std::string advice;
  for (const std::string& line : lines)
    if (line.rfind("Ne yapmalı:", 0) == 0) advice = line;
  std::string reason = lines[0];
  // With advice the technical line stays in the file's own message and its log.
  if (!advice.empty()) {
    if (reason.back() == ':') reason.back() = '.';
    return reason + "\n    " + advice;
  }
  if (reason.back() == ':' && lines.size() > 1) reason += " " + lines[1];
  return reason;
}

bool succeeded(const collected_message& message) {
  return message.kind == message_kind::information && message.title != "İptal Edildi";
}

std::string batch_title(const std::string& action) {
  if (action == "mask") return "AI İçin Hazırlanıyor";
  if (action == "unmask") return "Geri Yükleniyor";
  return "Rapor Hazırlanıyor";
}

}  // namespace

std::string batch_summary(const std::string& action, const std::vector<std::string>& paths,
                          const std::vector<collected_message>& messages) {
  std::size_t done = 0;
  std::string lines;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string name = metadata::file_name_part(paths[i]);
    std::vector<const collected_message*> own;
    for (const collected_message& message : messages)
      if (message.file == paths[i]) own.push_back(&message);
    if (own.empty()) {
      lines += "\n✘ " + name + ": işlenmedi (iptal edildi)";
      continue;
    }
    const bool ok = std::all_of(own.begin(), own.end(), [](const auto* m) { return succeeded(*m); });
    if (ok) {
      ++done;
      lines += "\n✔ " + name;
    } else {
      const collected_message& problem =
          **std::find_if(own.begin(), own.end(), [](const auto* m) { return !succeeded(*m); });
      lines += "\n✘ " + name + ": " + short_reason(problem.text);
    }
  }
  std::string text =
      std::to_string(paths.size()) + " dosyadan " + std::to_string(done) + " tanesi tamamlandı.";
  const std::size_t failed = paths.size() - done;
  if (failed > 0)
    text += "\n" + std::to_string(failed) +
            " dosya tamamlanamadı; her dosyanın tam iletisi ayrıntılarda, hatalar klasördeki hata kaydında.";
  text += "\n" + lines;
  if (action == "mask" && done > 0) text += "\n\n" + metadata_notice("Her \"_metadata.json\" dosyası");
  return text;
}

void run_batch(feedback& context, const std::string& action, const std::vector<std::string>& paths,
               const std::function<void(feedback&, const std::string&)>& command) {
  batch_state batch;
  context.batch = &batch;
  progress_window progress = open_batch_progress(context, batch_title(action));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (batch_cancelled(context)) {
      note_failure(context);
      break;
    }
    batch.current_file = paths[i];
    show_batch_file(context, i, paths.size(), metadata::file_name_part(paths[i]));
    command(context, paths[i]);
  }
  progress.close();
  context.batch = nullptr;

  std::string details;
  for (const collected_message& message : batch.messages)
    details += metadata::file_name_part(message.file) + " — " + message.title + "\n" + message.text + "\n\n";
  show_outcome(context, "Toplu İşlem Özeti", batch_summary(action, paths, batch.messages),
               action == "report" ? std::filesystem::path() : base::folder_of(paths.front()), details);
}

}  // namespace orvessa::app
