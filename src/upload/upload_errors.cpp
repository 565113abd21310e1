#include "upload/upload_errors.h"

#include "common/http_status.h"
#include "common/text.h"
#include "upload/upload_limits.h"
#include "workspace/task_file_links.h"

namespace varneo::upload {

std::string upload_metadata_error(std::string_view cause) {
  return text::fill("Impossible de lire le Work File avant upload: {}", {cause});
}
std::string upload_open_error(std::string_view cause) {
  return text::fill("Impossible d'ouvrir le Work File pour upload: {}", {cause});
}
std::string upload_client_error(std::string_view cause) {
  return text::fill("Impossible de préparer l'upload resumable: {}", {cause});
}
std::string upload_start_error(std::string_view cause) {
  return text::fill("Impossible de démarrer l'upload resumable: {}", {cause});
}
std::string missing_resume_url_error() {
  return "Le serveur TUS n'a pas renvoyé d'URL de reprise.";
}
std::string upload_seek_error(std::uint64_t offset, std::string_view cause) {
  return text::fill("Impossible de reprendre le Work File à l'offset {}: {}",
                    {std::to_string(offset), cause});
}
std::string chunk_read_error(std::string_view cause) {
  return text::fill("Impossible de lire un chunk du Work File: {}", {cause});
}
std::string no_linked_file_error() {
  return std::string(workspace::kNoLocalFileLinkedText);
}
std::string upload_info_metadata_error(std::string_view cause) {
  return text::fill("Impossible de lire les informations du Work File: {}", {cause});
}

std::string creation_refused_error(int status, std::string_view body) {
  return text::fill("Le stockage Varneo a refusé la création de l'upload ({}): {}",
                    {http::status_text(status), response_body_excerpt(body)});
}
std::string offset_check_failed_error(std::string_view cause) {
  return text::fill("Impossible de vérifier l'offset TUS: {}", {cause});
}
std::string offset_check_refused_error(int status) {
  return text::fill("Le serveur TUS refuse la vérification d'offset ({})", {http::status_text(status)});
}
std::string chunk_http_failure(int status, std::string_view body) {
  return text::fill("HTTP {}: {}", {http::status_text(status), response_body_excerpt(body)});
}
std::string upload_interrupted_error(std::uint64_t offset, std::uint64_t size,
                                     std::string_view last_failure) {
  return text::fill("Upload resumable interrompu à {} / {} octets: {}",
                    {std::to_string(offset), std::to_string(size), last_failure});
}
std::string upload_incomplete_error(std::uint64_t offset, std::uint64_t size) {
  return text::fill("Upload incomplet: {} / {} octets.", {std::to_string(offset), std::to_string(size)});
}

std::string response_body_excerpt(std::string_view body) {
  // A body that is not valid UTF-8 reads as text with U+FFFD in place of its
  // bad bytes, the way a lossy text reading would show it.
  std::string out;
  std::size_t i = 0;
  for (std::size_t n = 0; n < kResponseExcerptChars && i < body.size(); ++n)
    text::append_utf8(out, text::decode_utf8(body, i));
  return out;
}

}  // namespace varneo::upload
