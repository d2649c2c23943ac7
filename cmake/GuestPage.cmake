# The guest page's script and the activity pages' icons, made at build time with Node:
#   FZ_GUEST_PAGE_JS  ${CMAKE_BINARY_DIR}/guest_page/host.js   (embed as "host_web/host.js")
#   FZ_APP_ICONS_JS   ${CMAKE_BINARY_DIR}/guest_page/icons.js  (embed as "host_web/apps/icons.js")
#   fz_guest_page     a target that makes both; targets that carry them depend on it.
# host.js joins the modules of host_web/page/ (scripts/bundle-page.mjs); icons.js takes the
# icons from the npm package lucide-static (scripts/make-icons.mjs). Each is remade only when
# its inputs change.
set(FZ_GUEST_PAGE_DIR ${CMAKE_BINARY_DIR}/guest_page)
set(FZ_GUEST_PAGE_JS ${FZ_GUEST_PAGE_DIR}/host.js)
set(FZ_APP_ICONS_JS ${FZ_GUEST_PAGE_DIR}/icons.js)
if(TARGET fz_guest_page)
  return()
endif()

find_program(FZ_NODE node REQUIRED)
file(MAKE_DIRECTORY ${FZ_GUEST_PAGE_DIR})
file(GLOB guest_page_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host_web/page/*.js)
set(lucide ${PROJECT_SOURCE_DIR}/node_modules/lucide-static)

add_custom_command(
  OUTPUT ${FZ_GUEST_PAGE_JS}
  COMMAND ${FZ_NODE} ${PROJECT_SOURCE_DIR}/scripts/bundle-page.mjs
          ${PROJECT_SOURCE_DIR}/host_web/page main.js ${FZ_GUEST_PAGE_JS}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/bundle-page.mjs ${guest_page_modules}
  COMMENT "Joining the guest page's modules"
  VERBATIM)

add_custom_command(
  OUTPUT ${FZ_APP_ICONS_JS}
  COMMAND ${FZ_NODE} ${PROJECT_SOURCE_DIR}/scripts/make-icons.mjs ${lucide} ${FZ_APP_ICONS_JS}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-icons.mjs ${lucide}/icon-nodes.json ${lucide}/package.json
  COMMENT "Making the activity icons"
  VERBATIM)

add_custom_target(fz_guest_page DEPENDS ${FZ_GUEST_PAGE_JS} ${FZ_APP_ICONS_JS})
