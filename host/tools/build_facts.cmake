# Writes the build's facts for the About page as a C++ source file, and
# replaces the file only when a fact changed, so a new commit compiles only
# this one file again.
#   cmake -DSRC_DIR=... -DOUT=... -DSUITE=... -DTARGET=... -DPROFILE=... -DRELEASE=... -P build_facts.cmake
set(commit "")
set(count "")
set(date "")
set(modified false)
set(state "")
set(reason "git was not found")
find_program(GIT git)
if(GIT)
  # No optional locks: a build must never hold the index while someone commits.
  execute_process(COMMAND ${GIT} --no-optional-locks -C ${SRC_DIR} rev-parse --short=10 HEAD
                  RESULT_VARIABLE rc OUTPUT_VARIABLE commit ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
  if(rc EQUAL 0)
    execute_process(COMMAND ${GIT} --no-optional-locks -C ${SRC_DIR} rev-list --count HEAD
                    OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${GIT} --no-optional-locks -C ${SRC_DIR} log -1 --format=%cI HEAD
                    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${GIT} --no-optional-locks -C ${SRC_DIR} status --porcelain
                    RESULT_VARIABLE rc_status OUTPUT_VARIABLE changes)
    # A status that failed is never shown as clean.
    if(NOT rc_status EQUAL 0 OR NOT changes STREQUAL "")
      set(modified true)
    endif()
    set(state "from git")
  else()
    set(commit "")
    string(REGEX REPLACE "\n.*" "" reason "${err}")
    if(reason STREQUAL "")
      set(reason "git rev-parse ended with ${rc}")
    endif()
  endif()
endif()
if(state STREQUAL "" AND EXISTS ${SRC_DIR}/.release-commit)
  file(STRINGS ${SRC_DIR}/.release-commit lines LIMIT_COUNT 1)
  string(STRIP "${lines}" commit)
  string(TOLOWER "${commit}" commit)
  string(SUBSTRING "${commit}" 0 10 commit)
  set(state "clean, from .release-commit")
elseif(state STREQUAL "")
  set(state "git failed: ${reason}")
endif()
set(built "")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  # string(TIMESTAMP) reads SOURCE_DATE_EPOCH itself.
  string(TIMESTAMP built "%Y-%m-%dT%H:%M:%SZ" UTC)
endif()

set(text "// Written by host/tools/build_facts.cmake at every build.
#include \"lib/build_facts.h\"

namespace host {

const BuildFacts& build_facts() {
    static const BuildFacts facts{
        R\"qiro(${SUITE})qiro\",
        R\"qiro(${RELEASE})qiro\",
        R\"qiro(${count})qiro\",
        R\"qiro(${commit})qiro\",
        R\"qiro(${date})qiro\",
        ${modified},
        R\"qiro(${state})qiro\",
        R\"qiro(${built})qiro\",
        R\"qiro(${TARGET})qiro\",
        R\"qiro(${PROFILE})qiro\",
    };
    return facts;
}

}  // namespace host
")
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
