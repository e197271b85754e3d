# The Windows build, included by the top-level CMakeLists.txt when cross-compiling with
# cmake/mingw-w64.cmake: the libraries below ui/, datascript-cli.exe, and their tests, which run
# under Wine (scripts/test-windows.sh). Unicode throughout: the wide Windows API, UTF-8 inside.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)

# Header-only libraries of the build machine, Debian's nlohmann-json3-dev and libcli11-dev: their
# folders alone are put on the include path, never /usr/include itself, whose C headers are the
# build machine's.
set(DS_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${DS_HOST_HEADERS})
foreach(folder nlohmann CLI)
    if(NOT EXISTS /usr/include/${folder})
        message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/setup.sh")
    endif()
    file(CREATE_LINK /usr/include/${folder} ${DS_HOST_HEADERS}/${folder} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${DS_HOST_HEADERS})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${DS_HOST_HEADERS})
set(CLI11_FOUND TRUE)

# Debian's libz-mingw-w64-dev, linked in as the MinGW runtime is, so that no DLL goes beside the
# programs; Debian has no libzstd for MinGW-w64, so the Windows build writes gzip only.
set(ZLIB_USE_STATIC_LIBS ON)

foreach(dir text files sinks data script ordering config catalog cli tools/sqlserver-double)
    add_subdirectory(${dir})
endforeach()

if(DATASCRIPT_TESTS)
    # GoogleTest from the sources of Debian's googletest package, built for Windows.
    set(DS_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${DS_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    enable_testing()
    add_subdirectory(tests/windows)
endif()
