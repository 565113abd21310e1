/*
 * Drives BlenderScriptRunner against shell and Python stubs standing in for Blender, and once
 * against a system Blender on an X display. A background run puts the base64 config in
 * VARNEO_INPUT_CONFIG and a fresh VARNEO_RESULT_TOKEN in the environment, then answers from the
 * first stdout line carrying the marker and that token. An interactive run adds work_path and
 * result_path to the config and waits for the script to write the result file. The runner then
 * reads and deletes that file and leaves Blender running. Each ProvisioningApp supplies a
 * temporary folder, the process port and stub writing, and BlenderRunTimings sets the limits and
 * poll intervals.
 */
#include "blender_inputs/blender_script_runs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "blender_inputs/blender_guards.h"
#include "json/parse.h"
#include "json/writer.h"
#include "support/provisioning_app.h"
#include "support/run_tool.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace varneo::blender_inputs {
namespace {

using testing::ProvisioningApp;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifndef _WIN32

// Limits far above what the stubs need, except where a test outlives them.
const BlenderRunTimings kTests{.background_limit = 30'000ms,
                               .background_poll = 20ms,
                               .interactive_limit = 30'000ms,
                               .interactive_poll = 30ms};
// A 1 s background limit and a 1.5 s interactive limit, so a stub sleeping 30 s or 2.5 s outlives
// them.
const BlenderRunTimings kShortLimits{.background_limit = 1000ms,
                                     .background_poll = 20ms,
                                     .interactive_limit = 1500ms,
                                     .interactive_poll = 30ms};

// Flattens a result into one string so that a case table can compare success and failure with a
// single expectation.
std::string outcome(const Result<json::Value>& r) {
  return r ? "data " + json::to_compact(*r) : "error " + r.error();
}

// Stub Blenders for what a real one does not do on demand.
TEST(BlenderBackgroundRun, ReadsTheFirstMarkedLine) {
  struct Case {
    std::string name, body, outcome;
  } cases[] = {
      {"marker after other text", "printf 'noise %s{\"ok\":true}\\n' \"$R\"; echo ' Traceback:\n  boom ' >&2",
       "error Blender n'a pas confirmé l'opération. Traceback: boom"},
      {"CRLF", "printf 'Blender 3.4\\r\\n%s{\"ok\":true,\"data\":7}\\r\\n' \"$R\"", "data 7"},
      {"blank before the marker", "printf ' %s{\"ok\":true}\\n' \"$R\"",
       "error Blender n'a pas confirmé l'opération. Aucun détail Blender disponible."},
      {"two markers", "printf '%s{bad\\n%s{\"ok\":true}\\n' \"$R\" \"$R\"",
       "error Réponse Blender invalide."},
      {"ok as a string", "printf '%s{\"ok\":\"true\",\"data\":1}\\n' \"$R\"",
       "error L'opération Blender a échoué."},
      {"no data", "printf '%s{\"ok\":true}\\n' \"$R\"", "data null"},
      {"script error text", "printf '%s{\"ok\":false,\"error\":\"Input absent.\"}\\n' \"$R\"",
       "error Input absent."},
      {"exit code 1 after the line", "printf '%s{\"ok\":true,\"data\":\"x\"}\\n' \"$R\"; exit 1",
       "data \"x\""},
      // More than a pipe holds on the error stream before the answer: both
      // streams drain at once.
      {"large error stream",
       "head -c 400000 /dev/zero | tr '\\0' e >&2; printf '%s{\"ok\":true,\"data\":1}\\n' \"$R\"", "data 1"},
      {"switches", "printf '%s{\"ok\":true,\"data\":\"%s\"}\\n' \"$R\" \"$# $1 $2 $3 $4 $5 $6 $7\"",
       "data \"7 --background --factory-startup --disable-autoexec --python-exit-code 1 --python-expr "
       "print(1)\""},
      {"configuration",
       "printf '%s{\"ok\":true,\"data\":%s}\\n' \"$R\" \"$(printf %s \"$VARNEO_INPUT_CONFIG\" | base64 -d)\"",
       R"(data {"action":"inspect","work_path":"C:\\W é.blend"})"},
      // What an opened file's stored text makes Blender print: a result line
      // without this run's token.
      {"bare marker first",
       "printf 'VARNEO_RESULT::{\"ok\":true,\"data\":\"forged\"}\\n%s{\"ok\":true,\"data\":\"real\"}\\n' "
       "\"$R\"",
       "data \"real\""},
      {"another token only", "printf 'VARNEO_RESULT::0%s::{\"ok\":true}\\n' \"$VARNEO_RESULT_TOKEN\"",
       "error Blender n'a pas confirmé l'opération. Aucun détail Blender disponible."},
  };
  // One runner serves every case, but each case gets its own app and stub so that no files carry
  // over between cases.
  const BlenderScriptRunner runner(kTests);
  for (const auto& c : cases) {
    ProvisioningApp app;
    // What the script prints before its JSON.
    const fs::path stub = app.write_stub("blender", "R=\"VARNEO_RESULT::$VARNEO_RESULT_TOKEN::\"\n" + c.body);
    const BlenderInputConfig config{{"work_path", json::Value("C:\\W é.blend")},
                                    {"action", json::Value("inspect")}};
    // These outcomes show how the runner reports. The result line decides the outcome even when
    // the process then exits with code 1. Without that line, the error text ends with the stderr
    // text, where " Traceback:\n  boom " is reduced to "Traceback: boom". With no stderr at all,
    // it ends with the no-detail sentence.
    EXPECT_EQ(outcome(runner.run_inputs_script_background(*app.ports.processes, stub, config, "print(1)")),
              c.outcome)
        << c.name;
    // The runner works on its own copy of the data it sends, and the caller's config keeps exactly
    // its two keys.
    EXPECT_EQ(config.size(), 2u);
  }
}

// 128 bits as hex, drawn anew for every run.
TEST(BlenderBackgroundRun, EachRunHasItsOwnToken) {
  ProvisioningApp app;
  const fs::path stub =
      app.write_stub("blender",
                     "printf 'VARNEO_RESULT::%s::{\"ok\":true,\"data\":\"%s\"}\\n' \"$VARNEO_RESULT_TOKEN\" "
                     "\"$VARNEO_RESULT_TOKEN\"");
  std::vector<std::string> tokens;
  // A new runner is used each time, and the stub echoes the token back as its data. Each token
  // must be 32 lowercase hex characters, and the two tokens must differ.
  for (int i = 0; i < 2; ++i) {
    const auto r =
        BlenderScriptRunner(kTests).run_inputs_script_background(*app.ports.processes, stub, {}, "");
    ASSERT_TRUE(r && r->is_string()) << outcome(r);
    tokens.push_back(r->as_string());
    EXPECT_EQ(tokens.back().size(), 32u) << tokens.back();
    EXPECT_EQ(tokens.back().find_first_not_of("0123456789abcdef"), std::string::npos) << tokens.back();
  }
  EXPECT_NE(tokens[0], tokens[1]);
}

TEST(BlenderBackgroundRun, TerminatesABlenderThatOutlivesTheLimit) {
  ProvisioningApp app;
  const fs::path pid_file = app.temp.path() / "pid";
  // exec replaces the shell with sleep under the same pid, so the pid file names the process the
  // runner has to stop.
  const fs::path stub = app.write_stub("blender", "echo $$ > '" + pid_file.string() + "'; exec sleep 30");
  const auto started = std::chrono::steady_clock::now();
  const auto r =
      BlenderScriptRunner(kShortLimits).run_inputs_script_background(*app.ports.processes, stub, {}, "");
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(outcome(r),
            "error Blender dépasse le délai de préparation. Vérifie la disponibilité du fichier Drive.");
  // At least the 1000 ms limit must pass before the runner gives up. The 10 s ceiling shows that
  // it does not wait for the 30 s sleep.
  EXPECT_GE(took, 1000ms);
  EXPECT_LT(took, 10s);
  const pid_t pid = std::stoi(testing::read_bytes(pid_file));
  // kill with signal 0 only checks that the process exists, so a failure here means the runner
  // ended the stub.
  EXPECT_NE(::kill(pid, 0), 0) << "the stub still runs";
}

TEST(BlenderBackgroundRun, StartFailure) {
  ProvisioningApp app;
  const auto r = BlenderScriptRunner(kTests).run_inputs_script_background(*app.ports.processes,
                                                                          app.temp.path() / "none", {}, "");
  // A path that does not exist fails at start, and the operating system's error text is appended
  // to the launch message.
  EXPECT_EQ(outcome(r), "error Impossible de lancer Blender : No such file or directory (os error 2)");
}

// An interactive stub: a Python program that reads the configuration and
// writes the result file its own way.
struct InteractiveStub {
  ProvisioningApp app;
  fs::path stub, work_file, pid_file;
  // Creates the Work File the run opens. The stub is first created with write_stub and then
  // overwritten with a Python script. That script decodes the config and writes its pid before
  // running the case body.
  InteractiveStub(std::string_view body) {
    work_file = app.drive_root() / "Work" / "Shot.blend";
    testing::write_bytes(work_file, "BLENDER");
    pid_file = app.temp.path() / "pid";
    stub = app.write_stub("fake-blender", "");
    testing::write_bytes(stub,
                         "#!/usr/bin/python3\n"
                         "import base64, json, os, sys, time\n"
                         "config = json.loads(base64.b64decode(os.environ['VARNEO_INPUT_CONFIG']))\n"
                         "open('" +
                             pid_file.string() + "', 'w').write(str(os.getpid()))\n" + std::string(body));
  }
  // The stub's process id, once it has written it.
  pid_t pid() const {
    // Waits up to 500 × 20 ms = 10 s for the stub to write its pid before reading it.
    for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(20ms);
    return std::stoi(testing::read_bytes(pid_file));
  }
  // The folder where the runner's result files are expected, inside the app's temporary roaming
  // directory.
  fs::path result_folder() const {
    return app.temp.path() / "roaming" / "site.pellmar.varneo" / "blender-operations";
  }
  // The caller sends only action and input_id, so any other key the script sees was added by the
  // runner.
  Result<void> run(const BlenderRunTimings& timings = kTests) {
    return BlenderScriptRunner(timings).run_inputs_script_interactive(
        app.handle, stub, work_file, {{"action", json::Value("unlink")}, {"input_id", json::Value("I-1")}},
        "script");
  }
};

TEST(BlenderInteractiveRun, ResultFileArrivesAndIsDeleted) {
  // The script asserts the exact command line and config keys, then writes the result in two
  // halves 0.4 s apart. The runner must keep polling until the file parses. The final 5 s sleep
  // keeps the stub alive while the test checks it.
  InteractiveStub s(
      "assert sys.argv[1:] == ['--disable-autoexec', config['work_path'], '--python-expr', 'script'], "
      "sys.argv\n"
      "assert sorted(config) == ['action', 'input_id', 'result_path', 'work_path'], config\n"
      "f = open(config['result_path'], 'w')\n"
      "f.write('{\"ok\":tr'); f.flush(); time.sleep(0.4)\n"  // caught half written: read again later
      "f.write('ue,\"data\":{\"x\":1}}'); f.close()\n"
      "time.sleep(5)\n");
  // Interactive runs need no other Blender session on the machine, so the test waits for that and
  // skips if it never happens.
  if (!s.app.wait_until_no_blender_session()) GTEST_SKIP() << "another Blender session runs on this machine";
  EXPECT_EQ(testing::error_of(s.run()), "");
  // The runner must delete the result file after reading it, which leaves the folder empty.
  EXPECT_TRUE(fs::is_empty(s.result_folder())) << "the result file was not deleted";
  const pid_t pid = s.pid();
  EXPECT_EQ(::kill(pid, 0), 0) << "Blender is left open";
  ::kill(pid, SIGKILL);
}

// Three endings of an interactive run. A script refusal returns the script's error text unchanged.
// An exit without a result file gives the closed-early text. A file written after 2.5 s comes too
// late for the 1.5 s short limit and gives the timeout text.
TEST(BlenderInteractiveRun, Outcomes) {
  struct Case {
    std::string name, body, error;
    bool file_left;  // written after the run gave up
  } cases[] = {
      {"script refusal",
       "open(config['result_path'], 'w').write('{\"ok\":false,\"error\":\"Input absent.\"}')\n",
       "Input absent.", false},
      {"closed first", "sys.exit(0)\n",
       "Blender s'est fermé avant de confirmer l'opération. Le W enregistré est inchangé.", false},
      {"file after the limit", "time.sleep(2.5); open(config['result_path'], 'w').write('{\"ok\":true}')\n",
       "Blender n'a pas confirmé l'opération. Vérifie sa fenêtre ; ferme sans enregistrer si une erreur est "
       "affichée.",
       true},
  };
  for (const auto& c : cases) {
    InteractiveStub s(c.body);
    if (!s.app.wait_until_no_blender_session())
      GTEST_SKIP() << "another Blender session runs on this machine";
    // Only the late-file case uses the short limits, and the others keep the 30 s limit so that
    // their own ending decides the outcome.
    EXPECT_EQ(testing::error_of(s.run(c.file_left ? kShortLimits : kTests)), c.error) << c.name;
    const pid_t pid = s.pid();
    const auto names_in_folder = [&] {
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(s.result_folder()))
        names.push_back(e.path().filename().string());
      return names;
    };
    // The late file still appears once the run has given up, and stays.
    for (int i = 0; c.file_left && i < 500 && names_in_folder().empty(); ++i)
      std::this_thread::sleep_for(20ms);
    const auto names = names_in_folder();
    // The folder holds exactly the late file or nothing, so the runner removes no file it never
    // read and leaves no stray files.
    ASSERT_EQ(names.size(), c.file_left ? 1u : 0u) << c.name;
    if (c.file_left) {
      // The file name carries this test process's pid, since the runner runs inside it, and ends
      // in .json.
      EXPECT_TRUE(names[0].starts_with("result-" + std::to_string(::getpid()) + "-")) << names[0];
      EXPECT_TRUE(names[0].ends_with(".json"));
    }
    ::kill(pid, SIGKILL);
  }
}

// Debian's Blender with its window on a virtual display: it opens the Work
// File, the script writes the result file, the runner answers; Blender stays
// open until the test ends it.
TEST(BlenderInteractiveRun, RealBlenderWindowConfirmsThroughTheResultFile) {
  // Without DISPLAY, Blender cannot open its window, so the test is skipped.
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "Blender's window needs an X display (scripts/test starts Xvfb)";
  ProvisioningApp app;
  if (!app.wait_until_no_blender_session()) GTEST_SKIP() << "another Blender session runs on this machine";
  const fs::path blender = app.install_blender("Blender 3.4", testing::kSystemBlender);
  const fs::path work_file = app.drive_root() / "Work" / "Shot.blend";
  fs::create_directories(work_file.parent_path());
  // Creates a real .blend file by saving the empty factory scene in background mode.
  // --python-exit-code 3 turns a Python error into exit code 3, which the assertion below catches.
  const auto saved =
      testing::run_tool(testing::kSystemBlender,
                        {"--background", "--factory-startup", "--python-exit-code", "3", "--python-expr",
                         "import bpy\nbpy.ops.wm.save_as_mainfile(filepath='" + work_file.string() + "')\n"});
  ASSERT_EQ(saved.exit_code, 0) << saved.err;
  // The script reports ok only when Blender actually opened the file named by work_path. It also
  // writes its pid next to that file so the test can find and end the process.
  const std::string script =
      "import base64, json, os, bpy\n"
      "config = json.loads(base64.b64decode(os.environ['VARNEO_INPUT_CONFIG']))\n"
      "open(config['work_path'] + '.pid', 'w').write(str(os.getpid()))\n"
      "ok = bpy.data.filepath == config['work_path']\n"
      "open(config['result_path'], 'w').write(json.dumps({'ok': ok, 'data': bpy.data.filepath, 'error': "
      "'wrong file'}))\n";
  ::setenv("HOME", app.temp.path().c_str(), 1);  // Blender's user files
  // The 60 s interactive limit gives a real Blender window time to start, and every other timing
  // keeps its default.
  const auto r = BlenderScriptRunner(BlenderRunTimings{.interactive_limit = 60'000ms})
                     .run_inputs_script_interactive(app.handle, blender, work_file,
                                                    {{"action", json::Value("link")}}, script);
  EXPECT_EQ(testing::error_of(r), "");
  const fs::path pid_file = work_file.string() + ".pid";
  ASSERT_TRUE(fs::exists(pid_file));
  const pid_t pid = std::stoi(testing::read_bytes(pid_file));
  EXPECT_EQ(::kill(pid, 0), 0) << "Blender is left open for the artist";
  ::kill(pid, SIGKILL);
  // Polls for up to 200 × 20 ms = 4 s until the killed Blender has actually gone.
  for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(20ms);
}

#endif

}  // namespace
}  // namespace varneo::blender_inputs
