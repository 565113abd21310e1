/*
 * Starts Blender to run the inputs script in one of two ways and collects its answer. The
 * background run launches a windowless factory-startup Blender with the Base64 configuration and a
 * fresh token in its environment, drains both output pipes on detached threads, polls for exit
 * under a time limit and then looks for the token-marked result line in standard output. The
 * interactive run opens the Work File in a normal Blender session, adds a result_path to the
 * configuration, and polls until that file appears as complete JSON, leaving Blender running
 * afterwards. Both hand the answer to parse_blender_operation_result.
 */
#include "blender_inputs/blender_script_runs.h"

#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "blender/blender_output.h"
#include "blender_inputs/blender_guards.h"
#include "commands/app_handle.h"
#include "common/text.h"
#include "json/parse.h"
#include "platform/known_folders.h"
#include "platform/platform.h"
#include "platform/processes.h"
#include "workspace/file_system.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace varneo::blender_inputs {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kAppIdentifier = "site.pellmar.varneo";

// Part of the interactive result file name, so separate program instances do not write to the same
// file.
unsigned long own_process_id() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// Invalid output is rebuilt by re-encoding what decode_utf8 returns at each position, so the
// marker search still runs over output that is not valid UTF-8.
std::string lossy_utf8(std::string_view bytes) {
  if (text::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) text::append_utf8(out, text::decode_utf8(bytes, i));
  return out;
}

// A reader owns its pipe and the promise of its bytes, so one that outlives
// the run (after a time-out) touches nothing the run freed.
Result<std::future<std::string>> start_reader(std::unique_ptr<platform::PipeReader> pipe) {
  std::promise<std::string> promise;
  auto bytes = promise.get_future();
  try {
    // Pipe and promise are moved into the thread, and pipe.reset closes the read end once its
    // bytes are handed over.
    std::thread([pipe = std::move(pipe), promise = std::move(promise)]() mutable {
      promise.set_value(platform::read_pipe_to_end(*pipe));
      pipe.reset();
    }).detach();
  } catch (const std::system_error& e) {
    // No thread exists then; the callers terminate and reap the child, since nothing would drain
    // its pipe.
    return fail(text::fill(kReaderThreadText, {e.what()}));
  }
  return bytes;
}

std::string bytes_of(std::future<std::string>& reader) {
  try {
    return reader.get();
  } catch (...) {
    return {};  // a reader that failed read nothing
  }
}

// A path written into the configuration must have a UTF-8 form.
Result<std::string> config_path_text(const fs::path& path) {
  std::string text = workspace::native_path_text(path);
  if (!text::is_valid_utf8(text)) return fail(text::fill(kPathNotUtf8Text, {workspace::path_text(path)}));
  return text;
}

}  // namespace

std::string blender_open_error(std::string_view os_error) {
  return text::fill(kBlenderOpenErrorText, {os_error});
}

// Scans line by line, accepting \n or \r\n endings, and checks the final piece without a newline
// too. For token abc, the line "VARNEO_RESULT::abc::{"ok":true}\r" yields {"ok":true}; lines with
// another token or leading spaces do not match, and the first match wins.
std::optional<std::string> find_result_line(std::string_view output, std::string_view token) {
  const std::string prefix = std::string(kResultMarker) + std::string(token) + "::";
  std::size_t start = 0;
  // The <= lets the empty piece after a trailing newline be examined before the loop breaks.
  while (start <= output.size()) {
    std::size_t end = output.find('\n', start);
    const bool last = end == std::string_view::npos;
    std::string_view line = output.substr(start, last ? std::string_view::npos : end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(prefix)) return std::string(line.substr(prefix.size()));
    if (last) break;
    start = end + 1;
  }
  return std::nullopt;
}

Result<json::Value> BlenderScriptRunner::run_inputs_script_background(platform::Processes& processes,
                                                                      const fs::path& blender,
                                                                      const BlenderInputConfig& config,
                                                                      std::string_view script) const {
  // A new token per run keeps result lines from other runs, or earlier text, from being taken as
  // this run's answer.
  auto token = blender::new_run_token();
  if (!token) return fail(text::fill(kBlenderStartErrorText, {token.error()}));
  platform::ProcessSpec launch;
  launch.program = blender;
  // Factory startup and disabled auto-exec keep user preferences and scripts stored in files from
  // running; --python-exit-code 1 makes a Python error exit with code 1, though the exit code is
  // not consulted below.
  launch.args = {"--background",  "--factory-startup", "--disable-autoexec", "--python-exit-code", "1",
                 "--python-expr", std::string(script)};
  launch.env_additions = {{std::string(kInputConfigVariable), encode_blender_input_config(config)},
                          {std::string(kResultTokenVariable), *token}};
  launch.no_window = true;
  // Null standard input so Blender cannot wait on it; both outputs are piped and read at the same
  // time so neither pipe fills and stalls the child.
  launch.stdin_mode = platform::InputMode::Null;
  launch.stdout_mode = platform::OutputMode::Pipe;
  launch.stderr_mode = platform::OutputMode::Pipe;
  auto child = processes.start(launch);
  if (!child) return fail(text::fill(kBlenderStartErrorText, {child.error()}));

  auto out_pipe = (*child)->take_stdout();
  if (!out_pipe) return fail(std::string(kNoOutputPipeText));
  auto err_pipe = (*child)->take_stderr();
  if (!err_pipe) return fail(std::string(kNoErrorPipeText));
  auto out_reader = start_reader(std::move(out_pipe));
  // The child is stopped and reaped before returning, as no reader would drain its output.
  if (!out_reader) {
    (void)(*child)->terminate();
    (void)(*child)->wait();
    return fail(out_reader.error());
  }
  auto err_reader = start_reader(std::move(err_pipe));
  if (!err_reader) {
    (void)(*child)->terminate();
    (void)(*child)->wait();
    return fail(err_reader.error());
  }

  // The first question at once, then one per poll period; waiting for the
  // exit within the period (instead of sleeping through it) ends the run as
  // soon as Blender has exited.
  const auto started = Clock::now();
  auto exited = (*child)->try_wait();
  while (true) {
    if (!exited) return fail(exited.error());
    if (*exited) break;
    // The limit counts from just after the start; on time-out the child is killed and reaped, and
    // the detached readers finish when its pipes close.
    if (Clock::now() - started > timings_.background_limit) {
      (void)(*child)->terminate();
      (void)(*child)->wait();
      return fail(std::string(kBackgroundTimeoutText));
    }
    exited = (*child)->wait_for(timings_.background_poll);
  }

  // Read only after the exit, so each get() returns once its reader has reached the end of its
  // pipe.
  const std::string out = bytes_of(*out_reader);
  const std::string err = bytes_of(*err_reader);
  // The exit code does not count: the first line with this run's token decides.
  if (auto line = find_result_line(lossy_utf8(out), *token)) return parse_blender_operation_result(*line);
  // Without a result line, the message summarises standard error alone.
  return fail(text::fill(kNotConfirmedText, {blender::summarize_blender_output(err)}));
}

Result<void> BlenderScriptRunner::run_inputs_script_interactive(commands::AppHandle& app,
                                                                const fs::path& blender,
                                                                const fs::path& work_file,
                                                                BlenderInputConfig config,
                                                                std::string_view script) const {
  platform::Processes& processes = *app.platform->processes;
  // Repeated here so every interactive launch, unlink included, refuses while a Blender runs.
  if (auto idle = ensure_blender_not_running(processes); !idle) return idle;

  auto local = app.platform->folders->local_app_data();
  if (!local) return fail(std::string(kUnknownPathText));
  const fs::path folder = *local / kAppIdentifier / kResultFolderName;
  if (auto made = workspace::create_folder_with_parents(folder); !made) return fail(made.error());

  // The name joins this process id and the wall-clock time in nanoseconds, as in
  // result-4120-<nanoseconds>.json, so successive runs do not reuse a file.
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return fail("the system clock is set before 1970");
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const fs::path result_file =
      folder / ("result-" + std::to_string(own_process_id()) + "-" + std::to_string(nanos) + ".json");

  auto result_text = config_path_text(result_file);
  if (!result_text) return fail(result_text.error());
  auto work_text = config_path_text(work_file);
  if (!work_text) return fail(work_text.error());
  // These tell the script where to write its answer and which file it works on; config is a
  // by-value parameter, so only this copy gains the keys.
  config["result_path"] = json::Value(std::move(*result_text));
  config["work_path"] = json::Value(*work_text);

  platform::ProcessSpec launch;
  launch.program = blender;
  // No --background and no piped output: this is the artist's session, opened on the Work File.
  launch.args = {"--disable-autoexec", *work_text, "--python-expr", std::string(script)};
  launch.env_additions = {{std::string(kInputConfigVariable), encode_blender_input_config(config)}};
  auto child = processes.start(launch);
  if (!child) return fail(blender_open_error(child.error()));

  // Blender belongs to the artist from here on: the child handle is only
  // dropped, never terminated.
  const auto started = Clock::now();
  while (true) {
    // A file that exists but does not yet parse as JSON is taken as still being written, and
    // polling goes on.
    if (auto bytes = workspace::read_file(result_file); bytes && json::parse(*bytes)) {
      auto result = parse_blender_operation_result(*bytes);
      std::error_code ignored;
      // Removed whatever the result says; a failed removal is ignored.
      fs::remove(result_file, ignored);
      if (!result) return fail(result.error());
      return {};
    }
    auto exited = (*child)->try_wait();
    if (!exited) return fail(exited.error());
    // An exit before a readable result means the session ended before the script answered.
    if (*exited) return fail(std::string(kClosedBeforeResultText));
    // On time-out only the wait stops; the session stays open.
    if (Clock::now() - started > timings_.interactive_limit)
      return fail(std::string(kInteractiveTimeoutText));
    std::this_thread::sleep_for(timings_.interactive_poll);
  }
}

}  // namespace varneo::blender_inputs
