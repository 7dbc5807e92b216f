# The sources of a target are globbed, and CMake's autogen step does not rerun
# when only the list of files changes: a new Q_OBJECT class would never be
# moc'ed in an existing build tree. When the list changes, the autogen outputs
# are dropped so that the next build regenerates them.
function(kelvrin_track_sources_for_autogen target)
    get_target_property(_sources ${target} SOURCES)
    string(REPLACE ";" "\n" _list "${_sources}")
    set(_stamp ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_sources.txt)
    set(_previous "")
    if(EXISTS ${_stamp})
        file(READ ${_stamp} _previous)
    endif()
    if(NOT _previous STREQUAL "${_list}\n")
        file(WRITE ${_stamp} "${_list}\n")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp
                    ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_autogen.dir/ParseCache.txt)
    endif()
endfunction()

# A program of the build tree that runs outside the modules' folder finds the
# modules and the document reader beside itself, as links: the build tree's
# counterpart of an installed tree's module folder, which the installed
# programs know nothing about.
function(kelvrin_link_modules_beside target)
    foreach(_module kelvrin-pdf kelvrin-sphinx kelvrin-reader)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${_module}>
                $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${_module}>
            VERBATIM)
    endforeach()
endfunction()

# One static library per source folder. Sources are collected from the folder so
# that adding a class means adding its .h/.cpp pair, nothing else. DEPENDS are
# public (a header of the library needs them); PRIVATE_DEPENDS only its sources
# (system libraries that no header includes).
function(kelvrin_add_library target)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${_sources})
    # An empty folder still builds: CMake needs at least one source.
    if(NOT _sources)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
    endif()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    kelvrin_track_sources_for_autogen(${target})
endfunction()

# One test executable per area; every test carries the area as its CTest label,
# so "scripts/test.sh -L audio" runs one area.
function(kelvrin_add_test_area area)
    cmake_parse_arguments(ARG "GUI;PRIVATE_DISPLAY;WHOLE_STACKS" "RESOURCE_LOCK" "DEPENDS;SOURCES;RUN_WITH" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT _sources AND NOT ARG_SOURCES)
        return()
    endif()
    set(target kelvrin_tests_${area})
    add_executable(${target} ${_sources} ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE kelvrin_testsupport ${ARG_DEPENDS})
    # Code under test may load the on-demand modules and start the reader.
    add_dependencies(${target} kelvrin_modules)
    kelvrin_link_modules_beside(${target})
    kelvrin_track_sources_for_autogen(${target})
    if(ARG_GUI)
        # The define must reach the shared main, which the support library
        # compiles without it: GUI areas build their own copy of it (the
        # library's main is then never pulled from the archive).
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests/Support/TestMain.cpp)
        target_compile_definitions(${target} PRIVATE KELVRIN_TEST_GUI)
        if(ARG_PRIVATE_DISPLAY)
            # Each test process paints and reads a whole screen of its own.
            target_compile_definitions(${target} PRIVATE KELVRIN_TEST_PRIVATE_DISPLAY)
        endif()
    endif()
    target_compile_definitions(${target} PRIVATE
        KELVRIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        KELVRIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # A hung test is stopped after two minutes. The sanitizer build runs the
    # same work several times slower (loading the speech model alone takes
    # most of a minute on two busy cores), so it gets longer.
    if(KELVRIN_SANITIZE)
        set(_timeout 480)
    else()
        set(_timeout 120)
    endif()
    set(_properties LABELS ${area} TIMEOUT ${_timeout})
    if(KELVRIN_SANITIZE AND ARG_WHOLE_STACKS)
        # Areas that meet leaks of system libraries suppressed by a frame deep
        # in their allocation stacks (libsecret, library constructors). Those
        # libraries are built without frame pointers, so only the slow
        # unwinder sees that far. It costs a DWARF walk per allocation (an
        # allocation-heavy test runs several times slower), so every other
        # area keeps the fast one.
        list(APPEND _properties ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
    endif()
    if(ARG_RESOURCE_LOCK)
        # Tests that share one resource (such as the display's window manager) never run at once.
        list(APPEND _properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
    if(ARG_RUN_WITH)
        # A command that sets up what the tests need (a private bus) and runs them.
        set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUN_WITH}")
    endif()
    # Listing a large test binary can take seconds on a loaded two-core machine.
    gtest_discover_tests(${target}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${_properties})
endfunction()
