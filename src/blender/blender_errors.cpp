#include "blender/blender_errors.h"

#include "common/text.h"

namespace varneo::blender {

std::string blender_missing_error() {
  return std::string(kBlenderMissingText);
}

std::string blender_template_error(std::string_view json_error) {
  return text::fill(kBlenderTemplateErrorText, {json_error});
}

std::string blender_launch_error(std::string_view os_error) {
  return text::fill(kBlenderLaunchErrorText, {os_error});
}

std::string blender_work_file_name_error() {
  return std::string(kBlenderWorkFileNameText);
}

std::string collections_parse_error(std::string_view json_error) {
  return text::fill(kCollectionsParseErrorText, {json_error});
}

std::string collections_launch_error(std::string_view os_error) {
  return text::fill(kCollectionsLaunchErrorText, {os_error});
}

}  // namespace varneo::blender
