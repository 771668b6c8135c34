#include "pipeline/jobs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <tuple>

#include "base/failure_chain.hpp"
#include "documents/docx.hpp"
#include "metadata/masking.hpp"
#include "metadata/metadata_document.hpp"
#include "pipeline/leak_guard.hpp"
#include "support/docx_files.hpp"
#include "support/scratch_folder.hpp"

namespace orvessa::pipeline {
namespace {

using test_support::scratch_folder;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> sorted_names(const scratch_folder& folder) {
  std::vector<std::string> names = folder.file_names();
  std::sort(names.begin(), names.end());
  return names;
}

// A text of three engine chunks: paragraphs of 1000 characters never share a chunk.
std::string three_chunk_text() {
  std::string text;
  for (const char* name : {"Ahmet Yılmaz", "Ayşe Kaya", "Mehmet Demir"})
    text += std::string(name) + " " + std::string(1000, 'x') + "\nTel: 0532 123 45 67\n";
  return text;
}

// Steps without a model or a PDF library: the "PDF" is the text itself; the engine finds the
// three names and reports every chunk it reads.
masking_steps text_steps(std::vector<std::string>* chunks_read = nullptr) {
  masking_steps steps;
  steps.load_engine = [chunks_read] {
    return loaded_engine{[chunks_read](const std::string& chunk) {
                           if (chunks_read) chunks_read->push_back(chunk);
                           std::vector<analysis::detection> found;
                           for (const char* name : {"Ahmet Yılmaz", "Ayşe Kaya", "Mehmet Demir"})
                             if (chunk.find(name) != std::string::npos) found.push_back({name, "PER"});
                           return found;
                         },
                         "stand-in"};
  };
  steps.extract_text = [](const fs::path& pdf, const documents::page_progress_callback&) {
    return read_file(pdf);
  };
  steps.write_pdf_file = [](const fs::path& pdf, std::string_view text) {
    write_file(pdf, std::string(text));
  };
  return steps;
}

TEST(MaskJob, WritesBothFilesAndCountsTheGroupsPerCategory) {
  scratch_folder folder;
  write_file(folder / "belge.pdf", three_chunk_text());
  std::vector<std::tuple<job_stage, std::size_t, std::size_t>> progress;
  job_control control;
  control.progress = [&](job_stage stage, std::size_t done, std::size_t total) {
    progress.emplace_back(stage, done, total);
  };
  const mask_result result = mask_document(folder.file("belge.pdf"), text_steps(), control);

  EXPECT_EQ(result.masked_pdf, folder.file("belge_masked.pdf"));
  EXPECT_EQ(result.json_path, folder.file("belge_metadata.json"));
  EXPECT_EQ(result.groups_per_category, (std::map<std::string, std::size_t>{{"KISI", 3}, {"TELEFON", 1}}));
  EXPECT_EQ(result.model_description, "stand-in");
  const std::string masked = read_file(folder / "belge_masked.pdf");
  EXPECT_EQ(masked.find("Ayşe"), std::string::npos);
  EXPECT_NE(masked.find("[KISI_002]"), std::string::npos);
  EXPECT_EQ(sorted_names(folder),
            (std::vector<std::string>{"belge.pdf", "belge_masked.pdf", "belge_metadata.json"}));

  // Every stage once in order, and the engine's chunks counted one by one.
  const std::vector<std::tuple<job_stage, std::size_t, std::size_t>> expected = {
      {job_stage::loading_model, 0, 1}, {job_stage::extracting_text, 0, 1}, {job_stage::detecting, 0, 3},
      {job_stage::detecting, 1, 3},     {job_stage::detecting, 2, 3},       {job_stage::detecting, 3, 3},
      {job_stage::grouping, 0, 1},      {job_stage::masking, 0, 1},         {job_stage::writing, 0, 1}};
  EXPECT_EQ(progress, expected);
}

TEST(MaskJob, TheRulesBesideTheEngineMaskWhatItMisses) {
  // The engine finds nothing here; the rules beside it find each value, and the job masks them
  // wherever they stand.
  scratch_folder folder;
  write_file(folder / "belge.pdf",
             "Denetim ekibine rehberlik eden kalite sorumlumuz Melike Gümüşhaneli’ye teşekkür ederiz.\n"
             "Sözleşme Ege Dijital Çözümler A.Ş. ile imzalandı; Ege Dijital Çözümler’in payı ödendi.\n"
             "Rapor Ege Çözümler’e iletildi. Özgeçmiş: www.melikegumushaneli.com.tr\n"
             "Adres: Organize Sanayi Bölgesi 6. Sokak No: 3 Kapaklı/Tekirdağ\n"
             "İşçi, işverenin Kapaklı fabrikasında çalışacaktır. Ödeme TR33 0006 1005\n"
             "1978 6457 8413 26 IBAN numaralı hesaba yapılır.\n");
  masking_steps steps = text_steps();
  steps.load_engine = [] {
    return loaded_engine{[](const std::string&) { return std::vector<analysis::detection>{}; }, "none"};
  };
  mask_document(folder.file("belge.pdf"), steps, {});
  const std::string masked = read_file(folder / "belge_masked.pdf");
  for (const char* readable :
       {"Melike", "Gümüşhaneli", "Ege Dijital", "Ege Çözümler", "melikegumushaneli", "Kapaklı", "8413"})
    EXPECT_EQ(masked.find(readable), std::string::npos) << readable << " in\n" << masked;
  EXPECT_NE(masked.find("teşekkür ederiz"), std::string::npos);
}

TEST(MaskJob, AnAddressKeepsNoPartOfAPlaceThatOverlapsIt) {
  // The address pattern takes "Mahallesi Lale Sokak No: 7" and the engine "Cumhuriyet Mahallesi":
  // masked one after the other, the longer would leave the neighbourhood's name readable. The
  // engine may also read the street as a place of its own, or as one with the neighbourhood. The
  // engine says where each place stands, as the real one does.
  const std::string text =
      "DAVACI : Ahmet Yılmaz\nCumhuriyet Mahallesi Lale Sokak No: 7 Kadıköy/İstanbul\n"
      "Tanık: Mehmet Demir, Kocatepe Mahallesi Mithatpaşa Caddesi No: 33 Çankaya/Ankara\n";
  const std::vector<std::vector<analysis::detection>> readings = {
      {{"Cumhuriyet Mahallesi", "LOC"}, {"Kocatepe Mahallesi Mithatpaşa Caddesi", "LOC"}},
      {{"Cumhuriyet Mahallesi", "LOC"},
       {"Lale Sokak", "LOC"},
       {"Kocatepe Mahallesi", "LOC"},
       {"Mithatpaşa Caddesi", "LOC"}},
  };
  for (const std::vector<analysis::detection>& places : readings) {
    scratch_folder folder;
    write_file(folder / "belge.pdf", text);
    masking_steps steps = text_steps();
    steps.load_engine = [places] {
      return loaded_engine{[places](const std::string& chunk) {
                             std::vector<analysis::detection> found;
                             for (analysis::detection place : places) {
                               place.start = chunk.find(place.word);
                               place.end = place.start + place.word.size();
                               if (place.start != std::string::npos) found.push_back(place);
                             }
                             return found;
                           },
                           "places"};
    };
    mask_document(folder.file("belge.pdf"), steps, {});
    const std::string masked = read_file(folder / "belge_masked.pdf");
    for (const char* readable :
         {"Cumhuriyet", "Lale", "Kocatepe", "Mithatpaşa", "No: 7", "No: 33", "Kadıköy"})
      EXPECT_EQ(masked.find(readable), std::string::npos) << readable << " in\n" << masked;
    EXPECT_NE(masked.find("Tanık:"), std::string::npos) << masked;
  }
}

// Cancelling at each point of the job: between stages, between engine chunks, and after both new
// files are written but before they replace the old ones.
TEST(MaskJob, CancellingLeavesNoNewFileAndTheEarlierOutputsUntouched) {
  const struct {
    const char* when;
    job_stage stage;
    std::size_t done;  // cancel once this progress report arrives
    std::size_t chunks_read;
  } cases[] = {
      {"before the model loads", job_stage::loading_model, 0, 0},
      {"after the first chunk", job_stage::detecting, 1, 1},
      {"before grouping", job_stage::grouping, 0, 3},
      {"while writing", job_stage::writing, 0, 6},  // the leak guard read the masked text's 3 chunks
  };
  for (const auto& c : cases) {
    scratch_folder folder;
    write_file(folder / "belge.pdf", three_chunk_text());
    write_file(folder / "belge_masked.pdf", "old masked");
    write_file(folder / "belge_metadata.json", "old metadata");
    std::atomic<bool> cancel = false;
    job_control control;
    control.cancel = &cancel;
    control.progress = [&](job_stage stage, std::size_t done, std::size_t) {
      if (stage == c.stage && done == c.done) cancel = true;
    };
    std::vector<std::string> chunks_read;
    masking_steps steps = text_steps(&chunks_read);
    bool pdf_written = false;
    steps.write_pdf_file = [&](const fs::path& pdf, std::string_view text) {
      write_file(pdf, std::string(text));
      pdf_written = true;
    };
    EXPECT_THROW(mask_document(folder.file("belge.pdf"), steps, control), job_cancelled) << c.when;
    EXPECT_EQ(chunks_read.size(), c.chunks_read) << c.when;
    EXPECT_EQ(pdf_written, c.stage == job_stage::writing) << c.when;
    EXPECT_EQ(read_file(folder / "belge_masked.pdf"), "old masked") << c.when;
    EXPECT_EQ(read_file(folder / "belge_metadata.json"), "old metadata") << c.when;
    EXPECT_EQ(sorted_names(folder),
              (std::vector<std::string>{"belge.pdf", "belge_masked.pdf", "belge_metadata.json"}))
        << c.when;
  }
}

// The engine sees the masked text too: a name it finds only there (here, only beside a mask
// code) joins the metadata and is masked before anything is written.
TEST(MaskJob, TheLeakGuardMasksWhatTheDetectorsFindInTheMaskedText) {
  scratch_folder folder;
  write_file(folder / "belge.pdf", "Ahmet Yılmaz ile Zeynep Akçaoğlu geldi.\n");
  masking_steps steps = text_steps();
  steps.load_engine = [] {
    return loaded_engine{[](const std::string& chunk) {
                           std::vector<analysis::detection> found;
                           if (chunk.find("Ahmet Yılmaz") != std::string::npos)
                             found.push_back({"Ahmet Yılmaz", "PER"});
                           if (chunk.find("[KISI_001]") != std::string::npos)
                             found.push_back({"Zeynep Akçaoğlu", "PER"});
                           return found;
                         },
                         "stand-in"};
  };
  const mask_result result = mask_document(folder.file("belge.pdf"), steps, {});
  EXPECT_EQ(result.groups_per_category, (std::map<std::string, std::size_t>{{"KISI", 2}}));
  EXPECT_EQ(read_file(folder / "belge_masked.pdf"), "[KISI_001] ile [KISI_002] geldi.\n");
}

// A value the masking cannot replace ("AhmetYılmaz", written without its space) is still
// readable: the job fails, says which kind of data it was, and writes nothing.
TEST(MaskJob, RefusesToWriteWhenAValueIsStillReadable) {
  scratch_folder folder;
  write_file(folder / "belge.pdf", "Ahmet Yılmaz geldi. Tutanak: AhmetYılmaz imzaladı.\n");
  write_file(folder / "belge_masked.pdf", "old masked");
  try {
    mask_document(folder.file("belge.pdf"), text_steps(), {});
    FAIL() << "the job wrote a masked PDF with a readable name";
  } catch (const std::exception& failure) {
    const base::failure_description described = base::describe_failure(std::current_exception());
    EXPECT_NE(described.message.find("kişi adı"), std::string::npos) << described.message;
    EXPECT_NE(described.message.find("yazılmadı"), std::string::npos) << described.message;
  }
  EXPECT_EQ(read_file(folder / "belge_masked.pdf"), "old masked");
  EXPECT_EQ(sorted_names(folder), (std::vector<std::string>{"belge.pdf", "belge_masked.pdf"}));
}

TEST(LeakGuard, ReadableAliasesIgnoreCaseAndWhitespaceButNotWordBoundaries) {
  metadata::metadata_document doc;
  doc.entities = {
      {"PERSON_001", "KISI", "unknown", "Ali Kaya", std::nullopt, {"Ali Kaya", "Ali"}, "[KISI_001]", "high"}};
  doc.indirect_identifiers = {{"INDIRECT_001",
                               "TELEFON",
                               std::nullopt,
                               std::nullopt,
                               "+90 532",
                               {"+90 532"},
                               "[TELEFON_001]",
                               "medium"}};
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"[KISI_001] ve [TELEFON_001]", {}},  {"ALİKAYA geldi", {"Ali Kaya"}}, {"A L İ geldi", {"Ali"}},
      {"Aliye, Kayalı, [KISI_001]'in", {}}, {"Tel:+90532", {"+90 532"}},
  };
  for (const auto& [text, aliases] : cases) {
    std::vector<std::string> found;
    for (const readable_value& value : readable_aliases(text, doc)) found.push_back(value.alias);
    EXPECT_EQ(found, aliases) << text;
  }
  // The engine may also take the inside of a code for a name ("KISI_010", "KURUM_VEYA_ADRES_002 A.Ş."):
  // taken as a new alias, masking it would leave it readable inside its own code and stop the job.
  // An e-mail address with an underscore is still new.
  EXPECT_EQ(new_drafts({"Ali Kaya (KISI)", "[KISI_001] Bey (KISI)", "] Yazılım (KURUM)", "Veli Can (KISI)",
                        "Veli Can (KISI)", "KISI_010 (KISI)", "KURUM_VEYA_ADRES_002 A.Ş. (KURUM)",
                        "ali_kaya@ornek.com (EPOSTA)"},
                       {"Ali Kaya (KISI)"}),
            (std::vector<std::string>{"Veli Can (KISI)", "ali_kaya@ornek.com (EPOSTA)"}));
}

TEST(UnmaskJob, RestoresTheMaskedPdfAndCancellingKeepsTheEarlierRestoredFile) {
  scratch_folder folder;
  write_file(folder / "belge.pdf", three_chunk_text());
  mask_document(folder.file("belge.pdf"), text_steps(), {});

  const unmask_result result = unmask_document(folder.file("belge.pdf"), text_steps(), {});
  EXPECT_EQ(result.source_pdf, folder.file("belge_masked.pdf"));
  EXPECT_EQ(result.restored_pdf, folder.file("belge_unmasked.pdf"));
  EXPECT_EQ(read_file(folder / "belge_unmasked.pdf"), three_chunk_text());

  write_file(folder / "belge_unmasked.pdf", "old restored");
  for (const job_stage cancel_at : {job_stage::extracting_text, job_stage::writing}) {
    std::atomic<bool> cancel = false;
    job_control control;
    control.cancel = &cancel;
    control.progress = [&](job_stage stage, std::size_t, std::size_t) {
      if (stage == cancel_at) cancel = true;
    };
    EXPECT_THROW(unmask_document(folder.file("belge.pdf"), text_steps(), control), job_cancelled);
    EXPECT_EQ(read_file(folder / "belge_unmasked.pdf"), "old restored");
    EXPECT_EQ(sorted_names(folder), (std::vector<std::string>{"belge.pdf", "belge_masked.pdf",
                                                              "belge_metadata.json", "belge_unmasked.pdf"}));
  }
}

// Two people named Murat keep two codes, and a first name that could be either of them is
// masked on its own: restored from the masked PDF it is exactly what stood there, and in an
// edited text (an AI's answer) it comes back as itself, never as one of the two.
TEST(UnmaskJob, PeopleSharingAFirstNameStayApartAndComeBackExactly) {
  const std::string text =
      "Murat Korkmaz ile Murat Tekin görüştü. Murat Korkmaz'ın vekili geldi.\nİmza: MURAT T.\n";
  masking_steps steps = text_steps();
  steps.load_engine = [] {
    return loaded_engine{[](const std::string&) {
                           return std::vector<analysis::detection>{
                               {"Murat Korkmaz", "PER"}, {"Murat Tekin", "PER"}, {"MURAT", "PER"}};
                         },
                         "stand-in"};
  };
  scratch_folder folder;
  write_file(folder / "belge.pdf", text);
  mask_document(folder.file("belge.pdf"), steps, {});
  const metadata::metadata_document document =
      metadata::read_metadata_file(folder.file("belge_metadata.json"));
  std::map<std::string, std::string> mask_of;
  for (const metadata::metadata_item& item : document.entities) mask_of[*item.canonical_value] = item.mask;
  ASSERT_EQ(mask_of.size(), 3u);
  EXPECT_NE(mask_of["Murat Korkmaz"], mask_of["Murat Tekin"]);
  // "MURAT T." fits only Murat Tekin by its initial: the parts of his name give it his code.
  EXPECT_EQ(read_file(folder / "belge_masked.pdf"),
            mask_of["Murat Korkmaz"] + " ile " + mask_of["Murat Tekin"] + " görüştü. " +
                mask_of["Murat Korkmaz"] + " vekili geldi.\nİmza: " + mask_of["Murat Tekin"] + "\n");

  unmask_document(folder.file("belge.pdf"), steps, {});
  EXPECT_EQ(read_file(folder / "belge_unmasked.pdf"), text);
  EXPECT_EQ(metadata::restore_masks_from_json(
                "İmza: " + mask_of["MURAT"] + " T. ve " + mask_of["Murat Korkmaz"], document),
            "İmza: MURAT T. ve Murat Korkmaz");
}

// An AI's answer in each format, with the codes written the ways AI tools write them, comes back
// whole as FILE_unmasked with its own extension; the answer and the metadata stay as they were.
TEST(UnmaskFile, AnswersInEveryFormatWithAlteredCodes) {
  const std::string metadata =
      R"({"entities": [{"canonical_value": "Ahmet Yılmaz", "mask": "[KISI_001]", "occurrences": ["Ahmet"]},)"
      R"( {"canonical_value": "Mavi A.Ş.", "mask": "[KURUM_VEYA_ADRES_001]"}],)"
      R"( "date_entities": [{"canonical_value": "5 Mart 2024", "mask": "[TARIH_001]"}]})";
  const std::string answer =
      "**[KİŞİ_001]** ile (KISI_1) görüştü; [kisi_ 001]'in şirketi [KURUM VEYA ADRES_1], tarih "
      "TARIH_001. Kod değil: KISI_001x, [KISI_002].";
  const std::string restored =
      "**Ahmet Yılmaz** ile Ahmet Yılmaz görüştü; Ahmet Yılmaz'in şirketi Mavi A.Ş., tarih "
      "5 Mart 2024. Kod değil: KISI_001x, [KISI_002].";
  for (const std::string name :
       {"cevap.txt", "cevap.md", "cevap.MARKDOWN", "cevap.pdf", "cevap_masked.docx"}) {
    SCOPED_TRACE(name);
    scratch_folder folder;
    write_file(folder / "rapor_metadata.json", metadata);
    const bool docx = name.ends_with(".docx");
    if (docx)
      test_support::write_docx(folder / name, {{{answer.substr(0, 20), "<w:b/>"}, {answer.substr(20), ""}}});
    else
      write_file(folder / name, answer);
    const unmask_result result =
        unmask_file(folder.file(name), folder.file("rapor_metadata.json"), text_steps(), {});
    const std::string expected_name = docx                  ? "cevap_unmasked.docx"
                                      : name == "cevap.pdf" ? "cevap_unmasked.pdf"
                                                            : "cevap_unmasked" + name.substr(name.find('.'));
    EXPECT_EQ(result.restored_pdf, folder.file(expected_name));
    if (docx)
      EXPECT_EQ(documents::docx_text(folder / expected_name), restored + "\n");
    else
      EXPECT_EQ(read_file(folder / expected_name), restored);
    EXPECT_EQ(read_file(folder / "rapor_metadata.json"), metadata);
    EXPECT_EQ(sorted_names(folder).size(), 3u);
  }

  scratch_folder folder;
  write_file(folder / "m.json", metadata);
  write_file(folder / "cevap.odt", answer);
  write_file(folder / "bozuk.txt", "\xff\xfe");
  EXPECT_THROW(unmask_file(folder.file("cevap.odt"), folder.file("m.json"), text_steps(), {}),
               std::runtime_error);
  EXPECT_THROW(unmask_file(folder.file("bozuk.txt"), folder.file("m.json"), text_steps(), {}),
               std::runtime_error);
  EXPECT_THROW(unmask_file(folder.file("yok.txt"), folder.file("m.json"), text_steps(), {}),
               std::runtime_error);
  EXPECT_EQ(sorted_names(folder), (std::vector<std::string>{"bozuk.txt", "cevap.odt", "m.json"}));
}

TEST(ReportCounts, CountsTheGroupsOfEachSectionAndAMissingSectionAsZero) {
  scratch_folder folder;
  write_file(folder / "a_metadata.json",
             R"({"entities": [{"category": "KISI"}, {"category": "KURUM_VEYA_ADRES"}],
                 "indirect_identifiers": [{"category": "EPOSTA"}]})");
  const group_counts counts = count_groups(folder.file("a_metadata.json"));
  EXPECT_EQ(counts.entities, 2u);
  EXPECT_EQ(counts.dates, 0u);
  EXPECT_EQ(counts.indirect_identifiers, 1u);
  EXPECT_EQ(counts.total(), 3u);
  EXPECT_THROW(count_groups(folder.file("missing_metadata.json")), std::runtime_error);
}

// A kill between the two renames of the pair leaves the new masked PDF beside the old metadata:
// restoring or reporting that pair must refuse instead of putting another run's names back.
TEST(PairCheck, AMaskedPdfIsRestoredOnlyWithTheMetadataWrittenWithIt) {
  scratch_folder folder;
  write_file(folder / "belge.pdf", "Ahmet Yılmaz geldi.\n");
  mask_document(folder.file("belge.pdf"), text_steps(), {});
  const std::string first_metadata = read_file(folder / "belge_metadata.json");
  EXPECT_NE(first_metadata.find("\"masked_pdf_sha256\""), std::string::npos);

  write_file(folder / "belge.pdf", "Ayşe Kaya gitti.\n");
  mask_document(folder.file("belge.pdf"), text_steps(), {});
  const std::string second_metadata = read_file(folder / "belge_metadata.json");

  // The state a kill between the renames leaves: new masked PDF, old metadata.
  write_file(folder / "belge_metadata.json", first_metadata);
  for (const auto& job :
       {std::function<void()>([&] { unmask_document(folder.file("belge.pdf"), text_steps(), {}); }),
        std::function<void()>(
            [&] { count_groups(folder.file("belge_metadata.json"), folder.file("belge_masked.pdf")); })}) {
    try {
      job();
      ADD_FAILURE() << "a mismatched pair was accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("birbirine ait değil"), std::string::npos) << error.what();
    }
  }
  EXPECT_FALSE(fs::exists(folder / "belge_unmasked.pdf"));

  // The pair as written restores; a metadata file from before the fingerprint is still read.
  write_file(folder / "belge_metadata.json", second_metadata);
  unmask_document(folder.file("belge.pdf"), text_steps(), {});
  EXPECT_EQ(read_file(folder / "belge_unmasked.pdf"), "Ayşe Kaya gitti.\n");
  std::string old_style = second_metadata;
  const std::size_t member = old_style.find(",\n  \"masked_pdf_sha256\"");
  ASSERT_NE(member, std::string::npos);
  old_style.erase(member, old_style.find('\n', member + 2) - member);
  write_file(folder / "belge_metadata.json", old_style);
  EXPECT_NO_THROW(unmask_document(folder.file("belge.pdf"), text_steps(), {}));
}

#ifndef _WIN32
TEST(OutputRights, MetadataIsPrivateAndPdfsKeepTheInputsRights) {
  using fs::perms;
  const perms private_bits = perms::owner_read | perms::owner_write;
  const perms shared_bits = private_bits | perms::group_read | perms::others_read;
  for (const perms input_bits : {private_bits, shared_bits}) {
    scratch_folder folder;
    write_file(folder / "belge.pdf", three_chunk_text());
    fs::permissions(folder / "belge.pdf", input_bits);
    // Earlier outputs that were readable by everyone do not widen the new ones.
    write_file(folder / "belge_metadata.json", "{}");
    fs::permissions(folder / "belge_metadata.json", shared_bits);
    mask_document(folder.file("belge.pdf"), text_steps(), {});
    fs::permissions(folder / "belge_masked.pdf", input_bits);
    unmask_document(folder.file("belge.pdf"), text_steps(), {});

    EXPECT_EQ(fs::status(folder / "belge_metadata.json").permissions(), private_bits);
    EXPECT_EQ(fs::status(folder / "belge_masked.pdf").permissions(), input_bits);
    EXPECT_EQ(fs::status(folder / "belge_unmasked.pdf").permissions(), input_bits);
  }
}
#endif

TEST(StaleFiles, TemporaryFilesOfAnEndedRunAreRemovedByTheNextOne) {
  scratch_folder folder;
  write_file(folder / "belge.pdf", three_chunk_text());
  // Left by a killed run: no process has an id this large.
  write_file(folder / ".orvessa-4999999-abcdefghij.tmp", "Ahmet Yılmaz");
  mask_document(folder.file("belge.pdf"), text_steps(), {});
  EXPECT_EQ(sorted_names(folder),
            (std::vector<std::string>{"belge.pdf", "belge_masked.pdf", "belge_metadata.json"}));
}

}  // namespace
}  // namespace orvessa::pipeline
