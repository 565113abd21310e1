#include "software/neutral_templates.h"

#include "common/text.h"
#include "workspace/file_moves.h"
#include "workspace/file_system.h"

namespace varneo::software {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kObj =
    "# Varneo neutral starter mesh\n"
    "o Varneo_Base\n"
    "v -1.0 -1.0 -1.0\n"
    "v 1.0 -1.0 -1.0\n"
    "v 1.0 1.0 -1.0\n"
    "v -1.0 1.0 -1.0\n"
    "v -1.0 -1.0 1.0\n"
    "v 1.0 -1.0 1.0\n"
    "v 1.0 1.0 1.0\n"
    "v -1.0 1.0 1.0\n"
    "f 1 4 3 2\n"
    "f 5 6 7 8\n"
    "f 1 2 6 5\n"
    "f 2 3 7 6\n"
    "f 3 4 8 7\n"
    "f 5 8 4 1\n";

constexpr std::string_view kPremiere =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE xmeml>\n"
    "<xmeml version=\"4\">\n"
    "  <project>\n"
    "    <name>{}</name>\n"
    "    <children>\n"
    "      <sequence id=\"sequence-1\">\n"
    "        <name>{}</name>\n"
    "        <duration>0</duration>\n"
    "        <rate><timebase>24</timebase><ntsc>FALSE</ntsc></rate>\n"
    "        <media>\n"
    "          <video>\n"
    "            <format><samplecharacteristics><width>1920</width><height>1080</height>"
    "<pixelaspectratio>square</pixelaspectratio><rate><timebase>24</timebase><ntsc>FALSE</ntsc></rate>"
    "</samplecharacteristics></format>\n"
    "            <track />\n"
    "          </video>\n"
    "          <audio><track /></audio>\n"
    "        </media>\n"
    "      </sequence>\n"
    "    </children>\n"
    "  </project>\n"
    "</xmeml>\n";

constexpr std::uint32_t kPsdWidth = 1920;
constexpr std::uint32_t kPsdHeight = 1080;
constexpr std::size_t kPsdHeadSize = 40;

void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

void put_u32(std::string& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
  put_u16(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

std::string xml_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The whole content lands at the target at once or not at all.
Result<void> write_template(const fs::path& target, std::string_view contents, std::string_view error_text) {
  auto temp_name = workspace::temporary_sibling(target);
  if (!temp_name) return fail(text::fill(error_text, {temp_name.error()}));
  const fs::path& temp = *temp_name;
  if (auto written = workspace::write_new_file(temp, contents); !written)
    return fail(text::fill(error_text, {written.error()}));
  if (auto moved = workspace::move_new_file_into_place(temp, target); !moved)
    return fail(text::fill(error_text, {moved.error()}));
  return {};
}

}  // namespace

std::string neutral_obj_contents() {
  return std::string(kObj);
}

std::string neutral_psd_contents() {
  const std::size_t plane = std::size_t{kPsdWidth} * kPsdHeight;
  std::string out;
  out.reserve(kPsdHeadSize + 3 * plane);
  out += "8BPS";
  put_u16(out, 1);      // version
  out.append(6, '\0');  // reserved
  put_u16(out, 3);      // channels
  put_u32(out, kPsdHeight);
  put_u32(out, kPsdWidth);
  put_u16(out, 8);  // bits per channel
  put_u16(out, 3);  // RGB
  put_u32(out, 0);  // colour mode data
  put_u32(out, 0);  // image resources
  put_u32(out, 0);  // layer and mask information
  put_u16(out, 0);  // raw image data
  out.append(3 * plane, '\xFF');
  return out;
}

std::string neutral_premiere_project_contents(std::string_view project_name) {
  return text::fill(kPremiere, {project_name, project_name});
}

std::string premiere_project_name(const fs::path& target) {
  const auto name = workspace::final_component_text(target);
  if (!name) return std::string(kDefaultPremiereProjectName);
  const auto dot = name->rfind('.');
  const std::string_view stem =
      dot == std::string::npos || dot == 0 ? std::string_view(*name) : std::string_view(*name).substr(0, dot);
  return xml_escape(stem);
}

Result<void> write_neutral_obj(const fs::path& target) {
  return write_template(target, kObj, kNeutralObjErrorText);
}

Result<void> write_neutral_psd(const fs::path& target) {
  return write_template(target, neutral_psd_contents(), kNeutralPsdErrorText);
}

Result<void> write_neutral_premiere_project(const fs::path& target) {
  return write_template(target, neutral_premiere_project_contents(premiere_project_name(target)),
                        kNeutralPremiereErrorText);
}

std::string work_folder_create_error(std::string_view os_error) {
  return text::fill(kWorkFolderCreateErrorText, {os_error});
}

std::string work_file_verify_error(std::string_view os_error) {
  return text::fill(kWorkFileVerifyErrorText, {os_error});
}

}  // namespace varneo::software
