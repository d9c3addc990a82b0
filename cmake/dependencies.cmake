# The Debian packages the program builds against (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# cpp-httplib is a compiled library on Debian, not header-only.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_library(tidebell_deps_core INTERFACE)
target_link_libraries(tidebell_deps_core INTERFACE
  nlohmann_json::nlohmann_json CURL::libcurl ZLIB::ZLIB fmt::fmt
  PkgConfig::SODIUM PkgConfig::NETTLE PkgConfig::PUGIXML PkgConfig::RE2 PkgConfig::ICU
  PkgConfig::FREETYPE PkgConfig::HTTPLIB Threads::Threads)
# stb lives in /usr/include/stb
target_include_directories(tidebell_deps_core INTERFACE /usr/include/stb)
add_library(tidebell::deps_core ALIAS tidebell_deps_core)

if(TIDEBELL_BUILD_GUI)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  find_package(OpenGL REQUIRED)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  add_library(tidebell_deps_ui INTERFACE)
  target_include_directories(tidebell_deps_ui INTERFACE /usr/include/imgui/backends)
  target_link_libraries(tidebell_deps_ui INTERFACE PkgConfig::IMGUI PkgConfig::GLFW OpenGL::GL
    PkgConfig::FREETYPE ${CMAKE_DL_LIBS})
  add_library(tidebell::deps_ui ALIAS tidebell_deps_ui)
endif()
