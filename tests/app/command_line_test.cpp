#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace orvessa::app {
namespace {

struct parsed {
  std::optional<command_request> request;
  int exit_status;
  std::string out, err;
};

parsed parse(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const parse_outcome outcome = parse_command_line(arguments, out, err);
  return {outcome.request, outcome.exit_status, out.str(), err.str()};
}

TEST(CommandLine, AcceptsAnOptionalActionAndAnOptionalPath) {
  struct row {
    std::vector<std::string> arguments;
    std::string action, filepath;
  };
  const row rows[] = {
      {{}, "", ""},
      {{"mask"}, "mask", ""},
      {{"unmask", "cevap.txt", "--metadata", "rapor_metadata.json"}, "unmask", "cevap.txt"},
      {{"unmask", "--metadata=m.json", "cevap.md"}, "unmask", "cevap.md"},
      {{"unmask", "C:\\Belgeler\\Sözleşme.PDF"}, "unmask", "C:\\Belgeler\\Sözleşme.PDF"},
      {{"report", "rapor_masked.pdf"}, "report", "rapor_masked.pdf"},
      {{"install", "ignored.pdf"}, "install", "ignored.pdf"},
      {{"uninstall"}, "uninstall", ""},
      {{"mask", "with space.pdf"}, "mask", "with space.pdf"},
  };
  for (const row& r : rows) {
    const parsed result = parse(r.arguments);
    ASSERT_TRUE(result.request.has_value()) << result.err;
    EXPECT_EQ(result.request->action, r.action);
    EXPECT_EQ(result.request->filepath, r.filepath);
    EXPECT_EQ(result.out + result.err, "");
  }
  EXPECT_EQ(parse({"unmask", "cevap.txt", "--metadata", "x.json"}).request->metadata, "x.json");
}

TEST(CommandLine, UsageErrorsPrintUsageAndErrorOnStandardErrorAndExitTwo) {
  const std::vector<std::vector<std::string>> rows = {
      {"delete"},
      {"rapor.pdf"},  // a lone path is taken as the action
      {"MASK", "a.pdf"},
      {"mask", "a.pdf", "--metadata", "m.json"},  // --metadata goes with unmask only
      {"unmask", "a.pdf", "--metadata"},
      {""},
      {"--bogus"},
  };
  for (const auto& arguments : rows) {
    const parsed result = parse(arguments);
    EXPECT_FALSE(result.request.has_value());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("Usage: orvessa", 0), 0u) << result.err;
    EXPECT_NE(result.err.find("orvessa: error: "), std::string::npos) << result.err;
  }
  EXPECT_NE(parse({"delete"}).err.find("delete"), std::string::npos);
}

TEST(CommandLine, AcceptsSeveralPathsInOrder) {
  // Several files are one run (the file managers pass the whole selection); once refused.
  const parsed result = parse({"mask", "a.pdf", "b c.pdf", "-x.pdf"});
  ASSERT_FALSE(result.request.has_value()) << "an argument starting with '-' is an option";
  const parsed two = parse({"unmask", "a.pdf", "b c.pdf", "./-x.pdf"});
  ASSERT_TRUE(two.request.has_value()) << two.err;
  EXPECT_EQ(two.request->filepath, "a.pdf");
  EXPECT_EQ(two.request->filepaths, (std::vector<std::string>{"a.pdf", "b c.pdf", "./-x.pdf"}));
}

TEST(CommandLine, HelpShowsDescriptionAndHelpTextsAndExitsZero) {
  for (const std::string option : {"--help", "-h"}) {
    const parsed result = parse({option});
    EXPECT_FALSE(result.request.has_value());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    for (const char* text : {"Orvessa Context Menu Handler", "Uygulanacak eylem", "PDF dosyasının yolu",
                             "Usage:", "mask,unmask,report,install,uninstall"})
      EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

// Records which handler ran, and with what path.
struct recording_handlers {
  std::vector<std::string> calls;
  command_handlers handlers() {
    command_handlers h;
    h.mask = [this](feedback&, const std::string& path) { calls.push_back("mask " + path); };
    h.unmask = [this](feedback&, const std::string& path) { calls.push_back("unmask " + path); };
    h.unmask_with_metadata = [this](feedback&, const std::string& path, const std::string& metadata) {
      calls.push_back("unmask " + path + " with " + metadata);
    };
    h.report = [this](feedback&, const std::string& path) { calls.push_back("report " + path); };
    h.install = [this](feedback&) { calls.push_back("install"); };
    h.uninstall = [this](feedback&) { calls.push_back("uninstall"); };
    h.setup_dialog = [this](feedback&) { calls.push_back("setup"); };
    return h;
  }
};

TEST(Dispatch, RunsExactlyTheCommandOfTheActionAndPath) {
  struct row {
    command_request request;
    std::string call;
  };
  const row rows[] = {
      {{"", "", {}, ""}, "setup"},
      {{"mask", "", {}, ""}, "setup"},
      {{"unmask", "", {}, ""}, "setup"},
      {{"unmask", "", {}, "m.json"}, "setup"},
      {{"report", "", {}, ""}, "setup"},
      {{"install", "", {}, ""}, "install"},
      {{"install", "a.pdf", {}, ""}, "install"},
      {{"uninstall", "a.pdf", {}, ""}, "uninstall"},
      {{"mask", "a.pdf", {}, ""}, "mask a.pdf"},
      {{"unmask", "b_masked.pdf", {}, ""}, "unmask b_masked.pdf"},
      {{"unmask", "cevap.docx", {}, "m.json"}, "unmask cevap.docx with m.json"},
      {{"report", "c.pdf", {}, ""}, "report c.pdf"},
  };
  for (const row& r : rows) {
    recording_handlers recorder;
    feedback context;
    dispatch_command(context, r.request, recorder.handlers());
    EXPECT_EQ(recorder.calls, std::vector<std::string>{r.call})
        << r.request.action << " " << r.request.filepath;
  }
}

TEST(Dispatch, SeveralPathsRunTheCommandForEachAndOneSummaryNamesTheFailedFile) {
  recording_handlers recorder;
  command_handlers handlers = recorder.handlers();
  handlers.mask = [&recorder](feedback& context, const std::string& path) {
    recorder.calls.push_back("mask " + path);
    if (path == "b.pdf")
      show_error(context, "Hata", "İşlem sırasında hata oluştu:\nbozuk");
    else
      show_information(context, "Başarılı", "Maskeleme işlemi tamamlandı!");
  };
  feedback context;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = run_command_line(context, {"mask", "a.pdf", "b.pdf", "c.pdf"}, handlers);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"mask a.pdf", "mask b.pdf", "mask c.pdf"}));
  EXPECT_EQ(context.batch, nullptr);
  const std::size_t summary = out.find("Toplu İşlem Özeti\n3 dosyadan 2 tanesi tamamlandı.");
  ASSERT_NE(summary, std::string::npos) << out;
  EXPECT_NE(out.find("✔ a.pdf\n✘ b.pdf: İşlem sırasında hata oluştu: bozuk\n✔ c.pdf", summary),
            std::string::npos)
      << out;
  EXPECT_NE(err.find("Dosya 2/3: b.pdf\nHata\nİşlem sırasında hata oluştu:\nbozuk"), std::string::npos)
      << err;
}

TEST(Dispatch, ExitStatusIsOneOnlyWhenTheCommandReportedAFailure) {
  recording_handlers recorder;
  command_handlers handlers = recorder.handlers();
  handlers.report = [](feedback& context, const std::string&) { note_failure(context); };

  feedback succeeded;
  EXPECT_EQ(run_command_line(succeeded, {"mask", "a.pdf"}, handlers), 0);
  feedback failed;
  EXPECT_EQ(run_command_line(failed, {"report", "a.pdf"}, handlers), 1);
  feedback usage;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_command_line(usage, {"delete", "a.pdf"}, handlers), 2);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"mask a.pdf"});
}

}  // namespace
}  // namespace orvessa::app
