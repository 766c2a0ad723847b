# The version a package of this tree carries, so that every build installs over the one
# before it: the release's own version (1.0.3) when HEAD is its tag (v1.0.3 or 1.0.3) or
# when there is no git history to ask (a source tarball), and otherwise the release's
# version followed by "+git" and the number of commits from the start of the history
# (1.0.3+git316). Debian sorts "+" after the release and a larger count after a smaller
# one, and the count only grows along a branch, so a newer build always updates; the next
# release (1.0.4) sorts after them all.
#
# A shallow clone knows only its last few commits, so its count would go backwards: it
# gets "+git0~shallow", which sorts after the release but before every counted build, and
# a warning. MORVANE_PACKAGE_VERSION, when set, is taken as it is (a packager's own).
#
# Usable from a project (include, then call) and from a script (cmake -P, for the test):
#   morvane_package_version(<out> <source dir> <release version>)
# sets <out> and <out>_COMMIT (the commit's short hash, empty without git).
function(morvane_package_version out source_dir version)
    set(${out}_COMMIT "" PARENT_SCOPE)
    if(NOT "${MORVANE_PACKAGE_VERSION}" STREQUAL "")
        set(${out} "${MORVANE_PACKAGE_VERSION}" PARENT_SCOPE)
        return()
    endif()
    find_program(MORVANE_GIT git)
    set(result "${version}")
    if(MORVANE_GIT)
        execute_process(COMMAND "${MORVANE_GIT}" -C "${source_dir}" rev-parse --short HEAD
                        RESULT_VARIABLE rc OUTPUT_VARIABLE commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(NOT MORVANE_GIT OR NOT rc EQUAL 0)
        # No history: a release's sources.
        set(${out} "${result}" PARENT_SCOPE)
        return()
    endif()
    set(${out}_COMMIT "${commit}" PARENT_SCOPE)
    foreach(tag "v${version}" "${version}")
        execute_process(COMMAND "${MORVANE_GIT}" -C "${source_dir}" describe --tags --exact-match --match "${tag}" HEAD
                        RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
        if(rc EQUAL 0)
            set(${out} "${result}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    execute_process(COMMAND "${MORVANE_GIT}" -C "${source_dir}" rev-parse --is-shallow-repository
                    OUTPUT_VARIABLE shallow ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(shallow STREQUAL "true")
        message(WARNING "A shallow clone does not know how many commits lead to ${commit}: the package is "
                        "versioned ${version}+git0~shallow, below every build of a full clone. "
                        "git fetch --unshallow gives it its count.")
        set(${out} "${version}+git0~shallow" PARENT_SCOPE)
        return()
    endif()
    execute_process(COMMAND "${MORVANE_GIT}" -C "${source_dir}" rev-list --count HEAD
                    RESULT_VARIABLE rc OUTPUT_VARIABLE count ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR NOT count MATCHES "^[0-9]+$")
        message(WARNING "git rev-list --count failed: the package is versioned ${version}")
        set(${out} "${result}" PARENT_SCOPE)
        return()
    endif()
    set(${out} "${version}+git${count}" PARENT_SCOPE)
endfunction()

# As a script: prints the version of SOURCE_DIR for the release VERSION.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    morvane_package_version(v "${SOURCE_DIR}" "${VERSION}")
    message("${v}")
endif()
