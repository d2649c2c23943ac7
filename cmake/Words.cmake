# The games' English dictionary, made at build time from Debian's scowl package (the
# `english`, `american`, `british`, `variant_1` and `variant_2` word lists up to size 80).
# Gives:
#   FZ_WORDS_GZ      ${CMAKE_BINARY_DIR}/words/words.txt.gz  (embed as "apps/words.txt.gz")
#   FZ_WORDS_NOTICE  ${CMAKE_BINARY_DIR}/words/copyright     (embed as "apps/words.copyright")
#   fz_words         a target that makes both; targets that carry them depend on it.
# The files are made again only when a list, the copyright note or the script changes.
set(FZ_WORDS_GZ ${CMAKE_BINARY_DIR}/words/words.txt.gz)
set(FZ_WORDS_NOTICE ${CMAKE_BINARY_DIR}/words/copyright)
if(TARGET fz_words)
  return()
endif()

find_path(FZ_SCOWL_DIR english-words.80 PATHS /usr/share/dict/scowl NO_DEFAULT_PATH)
find_file(FZ_SCOWL_COPYRIGHT copyright PATHS /usr/share/doc/scowl NO_DEFAULT_PATH)
if(NOT FZ_SCOWL_DIR OR NOT FZ_SCOWL_COPYRIGHT)
  message(FATAL_ERROR "The word lists of Debian's scowl package are missing: run scripts/setup.sh")
endif()

set(lists "")
foreach(category english american british variant_1 variant_2)
  foreach(size 10 20 35 40 50 55 60 70 80)
    set(list ${FZ_SCOWL_DIR}/${category}-words.${size})
    if(NOT EXISTS ${list})
      message(FATAL_ERROR "The scowl word list ${list} is missing: reinstall the scowl package")
    endif()
    list(APPEND lists ${list})
  endforeach()
endforeach()

add_custom_command(
  OUTPUT ${FZ_WORDS_GZ} ${FZ_WORDS_NOTICE}
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/make-words.sh ${FZ_WORDS_GZ} ${FZ_WORDS_NOTICE}
          ${FZ_SCOWL_COPYRIGHT} ${lists}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-words.sh ${FZ_SCOWL_COPYRIGHT} ${lists}
  COMMENT "Making the English dictionary"
  VERBATIM)

add_custom_target(fz_words DEPENDS ${FZ_WORDS_GZ} ${FZ_WORDS_NOTICE})
