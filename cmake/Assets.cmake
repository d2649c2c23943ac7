# The party icon and the standby clip, drawn at build time by our own scripts (nothing is
# downloaded). Gives:
#   FZ_ICON_PNG     ${CMAKE_BINARY_DIR}/assets/icon.png     (embed as "host_web/icon.png")
#   FZ_STANDBY_MP4  ${CMAKE_BINARY_DIR}/assets/standby.mp4  (embed as "standby.mp4")
#   fz_assets       a target that makes both; targets that carry them depend on it.
# Safe to include more than once: the rules are made the first time only.
set(FZ_ASSET_DIR ${CMAKE_BINARY_DIR}/assets)
set(FZ_ICON_PNG ${FZ_ASSET_DIR}/icon.png)
set(FZ_STANDBY_MP4 ${FZ_ASSET_DIR}/standby.mp4)
if(TARGET fz_assets)
  return()
endif()

find_program(FZ_PYTHON3 python3 REQUIRED)
find_program(FZ_FFMPEG ffmpeg REQUIRED)

add_custom_command(
  OUTPUT ${FZ_ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E env PYTHON3=${FZ_PYTHON3}
          ${PROJECT_SOURCE_DIR}/scripts/make-icon.sh ${FZ_ICON_PNG}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-icon.sh
  COMMENT "Drawing the party icon"
  VERBATIM)

add_custom_command(
  OUTPUT ${FZ_STANDBY_MP4}
  COMMAND ${CMAKE_COMMAND} -E env FFMPEG=${FZ_FFMPEG}
          ${PROJECT_SOURCE_DIR}/scripts/make-standby.sh ${FZ_STANDBY_MP4}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-standby.sh
  COMMENT "Making the standby clip"
  VERBATIM)

add_custom_target(fz_assets DEPENDS ${FZ_ICON_PNG} ${FZ_STANDBY_MP4})
