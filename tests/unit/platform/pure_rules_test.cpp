// Pure functions of the platform layer, shared by both providers: Windows
// command-line quoting, the tasklist CSV search, OS error texts, UTF-16 forms,
// credential names and limits, registry value forms, the single-instance
// lock's place.
#include <gtest/gtest.h>

#include "platform/credential_rules.h"
#include "platform/instance_lock.h"
#include "platform/os_error.h"
#include "platform/tasklist.h"
#include "platform/user_registry.h"
#include "platform/utf16.h"
#include "platform/windows_command_line.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/win32/wide.h"
#endif

namespace varneo::platform {
namespace {

struct QuotingCase {
  std::string arg;
  std::string quoted;
};

// Shared with the end-to-end test through the argument echo program.
const std::vector<QuotingCase>& quoting_cases() {
  static const std::vector<QuotingCase> cases = {
      {"plain", "plain"},
      {"", "\"\""},
      {"with blank", "\"with blank\""},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"a\"b", "\"a\\\"b\""},
      {"\"", "\"\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"trailing\\", "trailing\\"},
      {"back\\\\\"quote", "\"back\\\\\\\\\\\"quote\""},
      {"\\\\server\\share", "\\\\server\\share"},
      {"/select,C:\\a b\\c.txt", "\"/select,C:\\a b\\c.txt\""},
      {"IMAGENAME eq blender.exe", "\"IMAGENAME eq blender.exe\""},
      {"d\xC3\xA9j\xC3\xA0 vu \xF0\x9F\x8E\xAC", "\"d\xC3\xA9j\xC3\xA0 vu \xF0\x9F\x8E\xAC\""},
      {"a\\\\b c\\", "\"a\\\\b c\\\\\""},
      {"{\"ok\":true}", "\"{\\\"ok\\\":true}\""},
  };
  return cases;
}

TEST(WindowsCommandLine, QuotesEachArgumentByTheArgvRules) {
  for (const auto& c : quoting_cases()) EXPECT_EQ(quote_windows_argument(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, ProgramTokenIsQuotedOnlyForBlanks) {
  EXPECT_EQ(windows_command_line("C:\\Windows\\System32\\tasklist.exe", tasklist_arguments("blender.exe")),
            "C:\\Windows\\System32\\tasklist.exe /FI \"IMAGENAME eq blender.exe\" /FO CSV /NH");
  EXPECT_EQ(windows_command_line("C:\\Program Files\\Blender Foundation\\blender.exe", {"--background", ""}),
            "\"C:\\Program Files\\Blender Foundation\\blender.exe\" --background \"\"");
  EXPECT_EQ(windows_command_line("explorer.exe", {}), "explorer.exe");
}

#ifdef _WIN32
TEST(WindowsCommandLine, CommandLineToArgvWReadsBackEveryArgument) {
  std::vector<std::string> args;
  for (const auto& c : quoting_cases()) args.push_back(c.arg);
  const std::wstring line = win32::to_wide(windows_command_line("C:\\Program Files\\x\\prog.exe", args));
  int n = 0;
  wchar_t** argv = CommandLineToArgvW(line.c_str(), &n);
  ASSERT_NE(argv, nullptr);
  ASSERT_EQ(n, static_cast<int>(args.size()) + 1);
  EXPECT_EQ(win32::from_wide(argv[0]), "C:\\Program Files\\x\\prog.exe");
  for (std::size_t i = 0; i < args.size(); ++i) EXPECT_EQ(win32::from_wide(argv[i + 1]), args[i]) << i;
  LocalFree(argv);
}
#endif

TEST(TasklistSearch, FindsTheQuotedImageNameInTheCsv) {
  struct Case {
    std::string output;
    bool found;
  };
  const std::vector<Case> cases = {
      {"\"blender.exe\",\"4242\",\"Console\",\"1\",\"312,104 K\"\r\n", true},
      {"\"Blender.EXE\",\"4242\",\"Console\",\"1\",\"312,104 K\"\r\n", true},
      {"\"explorer.exe\",\"1\",\"Console\",\"1\",\"1 K\"\r\n\"BLENDER.exe\",\"2\",\"Console\",\"1\",\"2 "
       "K\"\r\n",
       true},
      {"\"myblender.exe\",\"4242\",\"Console\",\"1\",\"312,104 K\"\r\n", false},
      {"\"blender.exe.bak\",\"4242\",\"Console\",\"1\",\"1 K\"\r\n", false},
      {"INFO: No tasks are running which match the specified criteria.\r\n", false},
      {"", false},
      {"blender.exe", false},
      {"\xFF\xFE\"blender.exe\"\xC3", true},    // invalid UTF-8 around the name
      {"\"bl\xC3\xA9nder.exe\",\"1\"", false},  // a non-ASCII letter is no match
  };
  for (const auto& c : cases) EXPECT_EQ(tasklist_lists_image(c.output, "blender.exe"), c.found) << c.output;
  // Unicode lower-casing: KELVIN SIGN is a "k".
  EXPECT_TRUE(tasklist_lists_image("\"\xE2\x84\xAAra.exe\",\"7\"", "kra.exe"));
  EXPECT_TRUE(tasklist_lists_image("\"kra.exe\"", "KRA.EXE"));
}

TEST(TasklistSearch, ArgumentsFilterOneImageAsHeaderlessCsv) {
  EXPECT_EQ(tasklist_arguments("blender.exe"),
            (std::vector<std::string>{"/FI", "IMAGENAME eq blender.exe", "/FO", "CSV", "/NH"}));
}

TEST(OsErrorText, MessageThenCodeInParentheses) {
  EXPECT_EQ(os_error_display_text("The system cannot find the file specified.", 2),
            "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(os_error_display_text("", 1168), " (os error 1168)");
  EXPECT_EQ(trim_system_message("Access is denied.\r\n"), "Access is denied.");
  EXPECT_EQ(trim_system_message("File not found. \r\n \t"), "File not found.");
  EXPECT_EQ(trim_system_message("  keeps leading blanks"), "  keeps leading blanks");
  EXPECT_EQ(trim_system_message("\r\n"), "");
}

TEST(Utf16, ConvertsBothWaysAndRefusesUnpairedSurrogates) {
  const std::string text = "Caf\xC3\xA9 \xF0\x9F\x8E\xAC";
  const std::u16string units = utf8_to_utf16(text);
  EXPECT_EQ(units, u"Caf\u00E9 \U0001F3AC");
  EXPECT_EQ(utf16_to_utf8(units), text);
  EXPECT_EQ(utf16le_bytes(u"A\u00E9"), std::string("A\0\xE9\0", 4));
  EXPECT_EQ(utf16le_units(std::string("A\0\xE9\0\x01", 5)), u"A\u00E9");  // odd byte dropped
  const std::u16string lone = {u'a', 0xD800, u'b'};
  EXPECT_EQ(utf16_to_utf8_strict(lone), std::nullopt);
  EXPECT_EQ(utf16_to_utf8(lone),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_to_utf16("\xFF"), u"\uFFFD");
}

TEST(CredentialRules, TargetNameAndWindowsLimits) {
  const std::string service = "site.pellmar.varneo.accounts";
  EXPECT_EQ(credential_target_name(service, "acct-0123456789abcdef"),
            "acct-0123456789abcdef.site.pellmar.varneo.accounts");
  EXPECT_TRUE(check_credential_entry(service, std::string(513, 'a')));
  EXPECT_EQ(check_credential_entry(service, std::string(514, 'a')).error(),
            "Attribute 'user' is longer than platform limit of 513 chars");
  EXPECT_TRUE(check_credential_entry(std::string(32767 - 4, 's'), "abc"));  // "abc." + service: 32767 units
  EXPECT_EQ(check_credential_entry(std::string(32767 - 3, 's'), "abc").error(),
            "Attribute 'target' is longer than platform limit of 32767 chars");
  EXPECT_TRUE(check_credential_secret(std::string(1280, 'x')));
  EXPECT_EQ(check_credential_secret(std::string(1281, 'x')).error(),
            "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars");
  // Counted in UTF-16 units: 640 characters outside the BMP are 1280 units.
  std::string astral;
  for (int i = 0; i < 640; ++i) astral += "\xF0\x9F\x8E\xAC";
  EXPECT_TRUE(check_credential_secret(astral));
  EXPECT_FALSE(check_credential_secret(astral + "x"));
}

TEST(CredentialRules, CauseTextsOfCredentialManagerCodes) {
  EXPECT_EQ(credential_manager_cause(1168), "No matching entry found in secure storage");
  EXPECT_EQ(credential_manager_cause(1312),
            "Couldn't access platform secure storage: Windows ERROR_NO_SUCH_LOGON_SESSION");
  EXPECT_EQ(credential_manager_cause(87), "Platform secure storage failure: Windows ERROR_INVALID_PARAMETER");
  EXPECT_EQ(credential_manager_cause(1004), "Platform secure storage failure: Windows ERROR_INVALID_FLAGS");
  EXPECT_EQ(credential_manager_cause(2202), "Platform secure storage failure: Windows ERROR_BAD_USERNAME");
  EXPECT_EQ(credential_manager_cause(5), "Platform secure storage failure: Windows error code 5");
}

TEST(RegistryValueForms, StringsAndNumbers) {
  EXPECT_EQ(
      registry_string("\"C:\\V\\Varneo.exe\""),
      (RegistryValue{RegistryType::String, utf16le_bytes(u"\"C:\\V\\Varneo.exe\"") + std::string(2, '\0')}));
  EXPECT_EQ(registry_dword(1), (RegistryValue{RegistryType::Dword, std::string("\1\0\0\0", 4)}));

  const std::string bytes = utf16le_bytes(u"run");
  EXPECT_EQ(registry_text({RegistryType::String, bytes + std::string(4, '\0')}), "run");
  EXPECT_EQ(registry_text({RegistryType::ExpandString, bytes}), "run");
  EXPECT_EQ(registry_text({RegistryType::MultiString, bytes + std::string(4, '\0')}), "run");
  EXPECT_EQ(registry_text({RegistryType::Binary, bytes}), std::nullopt);
  EXPECT_EQ(registry_text({RegistryType::Dword, std::string(4, '\0')}), std::nullopt);

  EXPECT_EQ(registry_number({RegistryType::Dword, std::string("\x01\x02\0\0", 4)}), 0x0201u);
  EXPECT_EQ(registry_number({RegistryType::DwordBigEndian, std::string("\0\0\x02\x01", 4)}), 0x0201u);
  EXPECT_EQ(registry_number({RegistryType::Dword, std::string("\1\0", 2)}), std::nullopt);
  EXPECT_EQ(registry_number({RegistryType::Dword, std::string(8, '\0')}), std::nullopt);
  EXPECT_EQ(registry_number({RegistryType::String, std::string(4, '\0')}), std::nullopt);
}

// The lock lies in the user's own folder, else in the temporary one, and is
// never relative to the current folder.
TEST(SingleInstanceLock, AbsoluteInTheOwnOrTheTemporaryFolder) {
  namespace fs = std::filesystem;
#ifdef _WIN32
  const fs::path own = L"C:\\users\\artist\\AppData\\Local", temp = L"C:\\users\\artist\\Temp";
  const fs::path relative = L"\\users\\artist", drive_relative = L"C:folder";
#else
  const fs::path own = "/run/user/1000", temp = "/tmp";
  const fs::path relative = "run/user", drive_relative = "./folder";
#endif
  const std::string name = "site.pellmar.varneo-artist-instance";
  const fs::path file = "site.pellmar.varneo-artist-instance.lock";
  struct Case {
    std::optional<fs::path> own;
    fs::path temp;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {own, temp, own / file},
      {std::nullopt, temp, temp / file},
      {fs::path(), temp, temp / file},
      {relative, temp, temp / file},
      {drive_relative, temp, temp / file},
      {relative, relative, std::nullopt},
      {std::nullopt, fs::path(), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = single_instance_lock_path(name, c.own, c.temp);
    if (c.expected) {
      ASSERT_TRUE(got) << (c.own ? c.own->string() : "none") << ": " << got.error();
      EXPECT_EQ(*got, *c.expected);
      EXPECT_TRUE(got->is_absolute());
    } else {
      EXPECT_FALSE(got) << got->string();
    }
  }
  for (const std::string bad : {"", "a/b", "..\\x"}) {
#ifndef _WIN32
    if (bad == "..\\x") continue;  // a plain name on POSIX
#endif
    EXPECT_FALSE(single_instance_lock_path(bad, own, temp)) << bad;
  }
}

}  // namespace
}  // namespace varneo::platform
