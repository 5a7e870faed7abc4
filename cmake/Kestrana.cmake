# Helpers shared by the subsystem folders.
#
# Sources are picked up by file name so that adding a module needs no build-file edit:
#   *.cpp          portable and Windows builds
#   *Win32.cpp     Windows build only (the platform side of a seam)
#   *Portable.cpp  native build only (the stand-in side of a seam)

# kestrana_library(<subsystem> [PORTABLE] [DEPENDS lib...] [SYSTEM_LIBS lib...])
# PORTABLE marks a subsystem that also builds natively.
function(kestrana_library sub)
    cmake_parse_arguments(ARG "PORTABLE" "" "DEPENDS;SYSTEM_LIBS" ${ARGN})
    if(KESTRANA_NATIVE AND NOT ARG_PORTABLE)
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(KESTRANA_NATIVE)
        list(FILTER sources EXCLUDE REGEX "Win32\\.cpp$")
    else()
        list(FILTER sources EXCLUDE REGEX "Portable\\.cpp$")
    endif()
    add_library(kestrana_${sub} STATIC ${sources})
    target_include_directories(kestrana_${sub} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kestrana_${sub} PUBLIC ${ARG_DEPENDS})
    if(NOT KESTRANA_NATIVE)
        target_link_libraries(kestrana_${sub} PUBLIC ${ARG_SYSTEM_LIBS})
    endif()
endfunction()

# kestrana_tests(<subsystem> [DEPENDS lib...])
# One test executable per subsystem from tests/<subsystem>/*.cpp, run by ctest (under wine when
# cross-compiled). Fixtures are found through KESTRANA_TEST_DATA.
function(kestrana_tests sub)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    if(NOT TARGET kestrana_${sub})
        return()
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
    if(KESTRANA_NATIVE)
        list(FILTER sources EXCLUDE REGEX "Win32\\.cpp$")
    endif()
    if(NOT sources)
        return()
    endif()
    set(exe ${sub}_tests)
    add_executable(${exe} ${sources})
    target_link_libraries(${exe} PRIVATE kestrana_${sub} ${ARG_DEPENDS} GTest::gtest_main)
    target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
    add_test(NAME ${exe} COMMAND ${exe} --gtest_brief=1)
    set_tests_properties(${exe} PROPERTIES
        ENVIRONMENT "KESTRANA_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
        TIMEOUT 900)
endfunction()
