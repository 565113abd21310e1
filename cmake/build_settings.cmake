# Turns the build settings into a generated header; a malformed value stops the
# configure step, and the program re-checks them at start.
if(VARNEO_UPDATE_PUBKEY STREQUAL "")
  file(READ "${CMAKE_SOURCE_DIR}/cmake/update-signing.pub" _varneo_pub)
  string(REGEX MATCH "RW[A-Za-z0-9+/=]+" _varneo_pub_line "${_varneo_pub}")
  set(VARNEO_UPDATE_PUBKEY_VALUE "${_varneo_pub_line}")
else()
  set(VARNEO_UPDATE_PUBKEY_VALUE "${VARNEO_UPDATE_PUBKEY}")
endif()
# The origin forms the access rules compile (see src/config/origin_pattern.h);
# anything else would stop the program at every start.
foreach(_varneo_origin IN LISTS VARNEO_REMOTE_ORIGINS)
  if(NOT _varneo_origin MATCHES
     "^[a-z][a-z0-9+.-]*://(\\*\\.)?[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*(:([0-9]+|\\*))?(/|/\\*)?$")
    message(FATAL_ERROR "VARNEO_REMOTE_ORIGINS: `${_varneo_origin}` is not an origin pattern. Allowed: "
                        "scheme://host[:port][/ or /*], lower-case, where the host's first label may be * "
                        "(https://*.example.com) and the port may be * (any port); no query, fragment, "
                        "credentials or other path.")
  endif()
endforeach()
string(REPLACE ";" "\", \"" VARNEO_REMOTE_ORIGINS_CSV "${VARNEO_REMOTE_ORIGINS}")
list(LENGTH VARNEO_REMOTE_ORIGINS VARNEO_REMOTE_ORIGINS_COUNT)
if(VARNEO_REMOTE_ORIGINS STREQUAL "")
  set(VARNEO_REMOTE_ORIGINS_INIT "")
else()
  set(VARNEO_REMOTE_ORIGINS_INIT "\"${VARNEO_REMOTE_ORIGINS_CSV}\"")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/varneo/build_settings.h @ONLY)
