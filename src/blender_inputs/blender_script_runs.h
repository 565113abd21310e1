#pragma once

// Running a Blender Inputs script: in a windowless Blender that answers with a
// marked line on its standard output, or in Blender's window on the Task's
// Work File, answering through a result file while Blender stays open for the
// artist. The script text is a parameter; values reach it only through
// VARNEO_INPUT_CONFIG.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "blender_inputs/blender_protocol.h"
#include "common/result.h"
#include "json/value.h"

namespace varneo::commands {
struct AppHandle;
}
namespace varneo::platform {
class Processes;
}

namespace varneo::blender_inputs {

inline constexpr std::string_view kBlenderStartErrorText = "Impossible de lancer Blender : {}";
inline constexpr std::string_view kBlenderOpenErrorText = "Impossible d'ouvrir Blender : {}";
inline constexpr std::string_view kNoOutputPipeText = "Sortie Blender manquante.";
inline constexpr std::string_view kNoErrorPipeText = "Erreur Blender manquante.";
inline constexpr std::string_view kBackgroundTimeoutText =
    "Blender dépasse le délai de préparation. Vérifie la disponibilité du fichier Drive.";
inline constexpr std::string_view kNotConfirmedText = "Blender n'a pas confirmé l'opération. {}";
inline constexpr std::string_view kClosedBeforeResultText =
    "Blender s'est fermé avant de confirmer l'opération. Le W enregistré est inchangé.";
inline constexpr std::string_view kInteractiveTimeoutText =
    "Blender n'a pas confirmé l'opération. Vérifie sa fenêtre ; ferme sans enregistrer si une erreur est "
    "affichée.";
inline constexpr std::string_view kUnknownPathText = "unknown path";
inline constexpr std::string_view kReaderThreadText = "Impossible de lire la sortie de Blender : {}";
inline constexpr std::string_view kPathNotUtf8Text = "Ce chemin ne peut pas être transmis à Blender : {}";
inline constexpr std::string_view kResultFolderName = "blender-operations";

std::string blender_open_error(std::string_view os_error);

// The first line of the output that begins with the marker, the token and
// "::" (a CR before its LF belongs to the line ending) and the text after
// them; none when no line does. Every other line is Blender's or quotes a
// file's content.
std::optional<std::string> find_result_line(std::string_view output, std::string_view token);

struct BlenderRunTimings {
  std::chrono::milliseconds background_limit{180'000};
  std::chrono::milliseconds background_poll{100};
  std::chrono::milliseconds interactive_limit{120'000};
  std::chrono::milliseconds interactive_poll{150};
};

class BlenderScriptRunner {
 public:
  explicit BlenderScriptRunner(BlenderRunTimings timings = {}) : timings_(timings) {}

  // The result's data. A Blender that outlives the limit is terminated.
  Result<json::Value> run_inputs_script_background(platform::Processes& processes,
                                                   const std::filesystem::path& blender,
                                                   const BlenderInputConfig& config,
                                                   std::string_view script) const;

  // Refuses while a Blender runs; opens the Work File in Blender with the
  // config completed by work_path and result_path, and waits for the result
  // file. Blender is let go however the run ends.
  Result<void> run_inputs_script_interactive(commands::AppHandle& app, const std::filesystem::path& blender,
                                             const std::filesystem::path& work_file,
                                             BlenderInputConfig config, std::string_view script) const;

 private:
  BlenderRunTimings timings_;
};

}  // namespace varneo::blender_inputs
