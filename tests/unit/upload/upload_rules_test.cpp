// The upload's pure rules and its admission, without any server: these run
// natively and under Wine.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "commands/command.h"
#include "records/answer_records.h"
#include "unit/upload/upload_app.h"
#include "upload/resume_url.h"
#include "upload/tus_metadata.h"
#include "upload/tus_offset.h"
#include "upload/upload_commands.h"
#include "upload/upload_errors.h"
#include "upload/upload_progress.h"
#include "upload/work_file_reader.h"

namespace varneo::upload {
namespace {

namespace fs = std::filesystem;
using testing::UploadApp;

constexpr std::string_view kBase = "https://storage.pellmar.site";

TEST(ResumeUrl, ChecksAndNormalisesTheLocation) {
  struct Case {
    std::string_view location;
    std::string_view expected;  // the URL, or the error text
  };
  const std::string forbidden(kForbiddenDestination);
  const std::string not_resumable(kNotResumableUrl);
  const Case cases[] = {
      {"https://storage.pellmar.site/storage/v1/upload/resumable/abc",
       "https://storage.pellmar.site/storage/v1/upload/resumable/abc"},
      {" \t https://storage.pellmar.site/storage/v1/upload/resumable/abc\u00A0",
       "https://storage.pellmar.site/storage/v1/upload/resumable/abc"},
      // A bare name and an absolute path resolve against the endpoint.
      {"abc", "https://storage.pellmar.site/storage/v1/upload/resumable/abc"},
      {"/storage/v1/upload/resumable/xyz", "https://storage.pellmar.site/storage/v1/upload/resumable/xyz"},
      {"?id=7", "https://storage.pellmar.site/storage/v1/upload/resumable/?id=7"},
      // The port is not compared; the default one is dropped.
      {"https://STORAGE.pellmar.site:8443/storage/v1/upload/resumable/a",
       "https://storage.pellmar.site:8443/storage/v1/upload/resumable/a"},
      {"HTTPS://storage.pellmar.site:443/storage/v1/upload/resumable/a",
       "https://storage.pellmar.site/storage/v1/upload/resumable/a"},
      {"https:\\\\storage.pellmar.site\\storage\\v1\\upload\\resumable\\a",
       "https://storage.pellmar.site/storage/v1/upload/resumable/a"},
      {"https://storage.pellmar.site/storage/v1/upload/resumable/x/./../y b#f",
       "https://storage.pellmar.site/storage/v1/upload/resumable/y%20b#f"},
      {"https://storage.pellmar.site/storage/v1/upload/resumable",
       "https://storage.pellmar.site/storage/v1/upload/resumable"},
      // The resumable path or a segment below it, never a sibling name.
      {"https://storage.pellmar.site/storage/v1/upload/resumable-2/a", not_resumable},
      {"https://storage.pellmar.site/storage/v1/upload/resumableEVIL", not_resumable},
      {"/storage/v1/upload/resumable?x", "https://storage.pellmar.site/storage/v1/upload/resumable?x"},
      // User information would carry the token to someone else.
      {"https://user@storage.pellmar.site/storage/v1/upload/resumable/a", forbidden},
      {"https://user:pw@storage.pellmar.site/storage/v1/upload/resumable/a", forbidden},
      {"https://evil.example@storage.pellmar.site/storage/v1/upload/resumable/a", forbidden},
      {"http://storage.pellmar.site/storage/v1/upload/resumable/a", forbidden},
      {"https://elsewhere.example/storage/v1/upload/resumable/a", forbidden},
      {"https://storage.pellmar.site.elsewhere.example/storage/v1/upload/resumable/a", forbidden},
      {"//elsewhere.example/storage/v1/upload/resumable/a", forbidden},
      {"ftp://storage.pellmar.site/storage/v1/upload/resumable/a", forbidden},
      {"mailto:storage.pellmar.site", forbidden},
      {"https://127.0.0.1/storage/v1/upload/resumable/a", forbidden},
      // Dot segments cannot leave the resumable path.
      {"https://storage.pellmar.site/storage/v1/upload/resumable/../../object/x", not_resumable},
      {"/storage/v1/object/x", not_resumable},
      {"https://storage.pellmar.site/", not_resumable},
      {"   ", kEmptyResumeUrl},
      {"", kEmptyResumeUrl},
      {"https://", kInvalidRelativeResumeUrl},
      {"https://storage.pellmar.site:99999/storage/v1/upload/resumable/a", kInvalidRelativeResumeUrl},
      {"https://exa mple.com/storage/v1/upload/resumable/a", kInvalidRelativeResumeUrl},
  };
  for (const auto& c : cases) {
    auto r = resolve_tus_resume_url(c.location, kBase);
    EXPECT_EQ(r ? *r : r.error(), c.expected) << c.location;
  }
  EXPECT_EQ(resolve_tus_resume_url("abc", "not a url").error(), kInvalidEndpoint);
}

TEST(TusOffset, ReadsOnlyUnsigned64BitDecimals) {
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"+5", 5},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"5a", std::nullopt},
      {"0x10", std::nullopt},
      {"1 2", std::nullopt},
      {"\xC3\xA9", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_upload_offset(text), expected) << text;
}

TEST(TusMetadata, EncodesBucketPathTypeAndCacheLifetime) {
  EXPECT_EQ(tus_upload_metadata("projets/p1/t1/v001/é/source.psd", "image/vnd.adobe.photoshop"),
            "bucketName cHJvZHVjdGlvbi1maWxlcw==,objectName cHJvamV0cy9wMS90MS92MDAxL8OpL3NvdXJjZS5wc2Q=,"
            "contentType aW1hZ2Uvdm5kLmFkb2JlLnBob3Rvc2hvcA==,cacheControl MzYwMA==");
}

TEST(UploadErrors, QuoteStatusAndAtMost500Characters) {
  std::string long_body;
  for (int i = 0; i < 600; ++i) long_body += "é";
  std::string expected_excerpt;
  for (int i = 0; i < 500; ++i) expected_excerpt += "é";
  EXPECT_EQ(response_body_excerpt(long_body), expected_excerpt);
  EXPECT_EQ(response_body_excerpt("court"), "court");
  EXPECT_EQ(response_body_excerpt("a\xFF"), "a\xEF\xBF\xBD");
  EXPECT_EQ(creation_refused_error(200, "ok"),
            "Le stockage Varneo a refusé la création de l'upload (200 OK): ok");
  EXPECT_EQ(offset_check_refused_error(409), "Le serveur TUS refuse la vérification d'offset (409 Conflict)");
  EXPECT_EQ(chunk_http_failure(599, ""), "HTTP 599 <unknown status code>: ");
  EXPECT_EQ(upload_seek_error(12, "x"), "Impossible de reprendre le Work File à l'offset 12: x");
}

TEST(UploadProgress, PercentIsDividedThenScaledAndNeverRounded) {
  const std::pair<std::pair<std::uint64_t, std::uint64_t>, std::string_view> cases[] = {
      {{1, 3}, "33.33333333333333"},
      {{6291456, 6291457}, "99.99998410543058"},
      {{6291456, 10737418240}, "0.05859375"},
      {{5, 10}, "50.0"},
      {{3, 3}, "100.0"},
      {{0, 3}, "0.0"},
      {{13, 3}, "433.3333333333333"},
  };
  for (const auto& [bytes, percent] : cases)
    EXPECT_EQ(records::to_json(upload_progress("t1", bytes.first, bytes.second)),
              "{\"task_id\":\"t1\",\"bytes_uploaded\":" + std::to_string(bytes.first) + ",\"total_bytes\":" +
                  std::to_string(bytes.second) + ",\"percent\":" + std::string(percent) + "}");
}

TEST(UploadProgress, AFailedEmitIsIgnored) {
  UploadApp app;
  app.events.fail_emits = true;
  emit_upload_progress(app.handle, "t1", 1, 2);
  ASSERT_EQ(app.events.events.size(), 1u);
  EXPECT_EQ(app.events.events[0], "varneo://production-file-upload-progress");
}

TEST(WorkFileReader, OthersMayRenameAndDeleteTheFileWhileItIsOpen) {
  UploadApp app;
  const fs::path file = app.make_file("drive/source.psd", "0123456789");
  auto reader = WorkFileReader::open(file);
  ASSERT_TRUE(reader) << reader.error();
  const fs::path moved = file.parent_path() / "moved.psd";
  fs::rename(file, moved);
  fs::remove(moved);
  char buf[4];
  ASSERT_TRUE(reader->seek(6));
  ASSERT_TRUE(reader->read_exact(buf, 4));
  EXPECT_EQ(std::string_view(buf, 4), "6789");
  ASSERT_TRUE(reader->seek(8));
  EXPECT_EQ(reader->read_exact(buf, 4).error(), "fin du fichier atteinte avant la fin du chunk");
  EXPECT_THAT(WorkFileReader::open(app.temp.path() / "missing.psd").error(),
              ::testing::HasSubstr("(os error 2)"));
}

// Admission runs before any request; an admitted upload then needs an HTTP
// client, which these tests do not give, so it ends with the client text.
class UploadAdmission : public ::testing::Test {
 protected:
  static constexpr std::string_view kToken = "0123456789abcdef";
  const std::string admitted = upload_client_error("aucun client HTTP disponible");

  std::string upload(std::string_view task, std::string_view path, std::string_view token) {
    auto r = WorkFileUploader(app.settings(std::string(kBase)))
                 .upload_linked_work_file(app.handle, task, path, token);
    EXPECT_FALSE(r.has_value());
    return r ? std::string("uploaded") : r.error();
  }

  UploadApp app;
};

TEST_F(UploadAdmission, StoragePathsAndTokens) {
  app.link("t1", "photoshop", "Photoshop", app.make_file("drive/source.psd", "abc"));
  const std::string prefix = "a/b/c/d/e/source.";
  const std::string path_1200 = prefix + std::string(1200 - prefix.size(), 'p');
  const std::string invalid_path(kInvalidStoragePath), refused_path(kRefusedProductionPath),
      invalid_session(kInvalidUploadSession);
  struct Case {
    std::string task, path, token, expected;
  };
  const std::string t(kToken);
  const Case cases[] = {
      {"  t1\u3000", "a/b/c/d/e/source.psd", t, admitted},
      {"", "a/b/c/d/e/source.psd", t, "Identifiant de Task invalide."},
      {std::string(129, 't'), "a/b/c/d/e/source.psd", t, "Identifiant de Task invalide."},
      // The Task id is checked first, then the path, then the token.
      {"", "a", "x", "Identifiant de Task invalide."},
      {"t1", "/a", "x", invalid_path},
      {"t1", "a", "x", refused_path},
      {"t1", path_1200, t, admitted},
      {"t1", path_1200 + "p", t, invalid_path},
      {"t1", "  a/b/c/d/e/source.psd\n", t, admitted},
      {"t1", "a/b/c/d/source.psd", t, refused_path},
      {"t1", "a//b/c/d/source.psd", t, admitted},
      {"t1", "a/b/c/d/e/source", t, refused_path},
      {"t1", "a/b/c/d/e/Source.psd", t, refused_path},
      {"t1", "a/b/c/d/e/source.psd/", t, refused_path},
      {"t1", "a/b..c/d/e/f/source.psd", t, invalid_path},
      {"t1", "a/b/c/d/e/f/source..psd", t, invalid_path},
      {"t1", "a\\b/c/d/e/source.psd", t, invalid_path},
      {"t1", "/a/b/c/d/e/source.psd", t, invalid_path},
      {"t1", "   ", t, invalid_path},
      {"t1", "a/b/c/d/e/source.psd", std::string(15, 'k'), invalid_session},
      {"t1", "a/b/c/d/e/source.psd", std::string(16, 'k'), admitted},
      {"t1", "a/b/c/d/e/source.psd", std::string(8192, 'k'), admitted},
      {"t1", "a/b/c/d/e/source.psd", std::string(8193, 'k'), invalid_session},
      {"t1", "a/b/c/d/e/source.psd", "01234567 89abcdef", invalid_session},
      {"t1", "a/b/c/d/e/source.psd", "01234567\u00A089abcdef", invalid_session},
      {"t1", "a/b/c/d/e/source.psd", "01234567\u200A89abcdef", invalid_session},
      {"t1", "a/b/c/d/e/source.psd", "  " + t + "  ", admitted},
      {"t1", "a/b/c/d/e/source.psd", "\n" + t + "\n", admitted},
  };
  for (const auto& c : cases)
    EXPECT_EQ(upload(c.task, c.path, c.token), c.expected) << c.task << " | " << c.path << " | " << c.token;
  EXPECT_TRUE(app.events.events.empty());
}

TEST_F(UploadAdmission, TheLinkedFile) {
  const std::string path = "a/b/c/d/e/source.psd";
  const std::string t(kToken);
  EXPECT_EQ(upload("t1", path, t), no_linked_file_error());

  app.link("missing", "photoshop", "Photoshop", app.temp.path() / "drive" / "gone.psd");
  EXPECT_EQ(upload("missing", path, t), "Le fichier sélectionné n'existe plus ou n'est pas accessible.");
  app.link("text", "photoshop", "Photoshop", app.make_file("drive/notes.txt"));
  EXPECT_EQ(upload("text", path, t), "Ce type de fichier n'est pas autorisé pour photoshop.");
  app.link("empty", "photoshop", "Photoshop", app.make_file("drive/empty.psd", ""));
  EXPECT_EQ(upload("empty", path, t), kEmptyWorkFile);

  // Sparse files: the size is what counts, 10 GiB exactly is accepted.
  const fs::path limit = app.make_file("drive/limit.psd", "");
  fs::resize_file(limit, 10'737'418'240);
  app.link("limit", "photoshop", "Photoshop", limit);
  EXPECT_EQ(upload("limit", path, t), admitted);
  const fs::path over = app.make_file("drive/over.psd", "");
  fs::resize_file(over, 10'737'418'241);
  app.link("over", "photoshop", "Photoshop", over);
  EXPECT_EQ(upload("over", path, t), kWorkFileTooLarge);
}

TEST(TaskFileUploadInfo, AnswersTheFirstLinkOfTheTrimmedId) {
  UploadApp app;
  app.link("t1", "photoshop", "Photoshop", app.make_file("drive/source.psd", "abcd"));
  app.link("t1", "krita", "Krita", app.make_file("drive/other.kra", "x"));
  app.link("t2", "blender", "Blender", app.make_file("drive/scene.blend", "xy"));

  auto info = task_file_upload_info(app.handle, " t1 ");
  ASSERT_TRUE(info) << info.error();
  const auto now_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::system_clock::now().time_since_epoch())
                                                     .count());
  EXPECT_NEAR(static_cast<double>(info->modified_unix_ms), static_cast<double>(now_ms), 60'000.0);
  info->modified_unix_ms = 42;
  EXPECT_EQ(records::to_json(*info),
            "{\"task_id\":\"t1\",\"software_id\":\"photoshop\",\"software_name\":\"Photoshop\","
            "\"file_name\":\"source.psd\",\"file_size\":4,\"mime_type\":\"image/vnd.adobe.photoshop\","
            "\"modified_unix_ms\":42,\"exists\":true}");
  EXPECT_EQ(task_file_upload_info(app.handle, "t2")->mime_type, "application/octet-stream");
  EXPECT_EQ(task_file_upload_info(app.handle, "t3").error(), "Aucun fichier local n'est relié à cette Task.");
  EXPECT_EQ(task_file_upload_info(app.handle, " ").error(), "Identifiant de Task invalide.");
}

TEST(UploadCommands, RowsAnswerJsonOrTheBodyText) {
  UploadApp app;
  app.link("t1", "zbrush", "ZBrush", app.make_file("drive/source.obj", "v 0 0 0\n"));
  commands::CommandTable table;
  register_upload_commands(table, std::make_shared<const WorkFileUploader>(app.settings(std::string(kBase))));

  const auto* info = table.find("task_file_upload_info");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->form, commands::Form::Sync);
  ASSERT_EQ(info->args.size(), 1u);
  EXPECT_EQ(info->args[0].key, "taskId");
  auto answer = info->body(app.handle, {}, commands::Args({std::string("t1")}));
  ASSERT_TRUE(answer);
  EXPECT_THAT(answer->text, ::testing::HasSubstr("\"mime_type\":\"model/obj\""));

  const auto* upload_row = table.find("upload_task_file_resumable");
  ASSERT_NE(upload_row, nullptr);
  EXPECT_EQ(upload_row->form, commands::Form::AsyncBlocking);
  EXPECT_EQ(upload_row->abort_text, "Le bridge d'upload Varneo a quitté de façon inattendue: {}");
  std::vector<std::string_view> keys;
  for (const auto& a : upload_row->args) keys.push_back(a.key);
  EXPECT_EQ(keys, (std::vector<std::string_view>{"taskId", "storagePath", "accessToken"}));
  auto refused = upload_row->body(app.handle, {},
                                  commands::Args({std::string("t1"), std::string("/a"), std::string("k")}));
  EXPECT_EQ(refused.error(), kInvalidStoragePath);
}

}  // namespace
}  // namespace varneo::upload
