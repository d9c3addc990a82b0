# The Debian packages the program builds against (scripts/setup installs them).
# Every library gets its own narrow target `tidebell::<name>`, so each target links only what it
# uses: hullkit has no HTTP, and the shipped program has no test server.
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
# ISA-L's inflate: about twice zlib's speed on the parameter database and the replay streams,
# and it streams, so the parameter reader unpickles while it inflates.
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
# cpp-httplib is built as a shared library on Debian (with TLS and compression support).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The tray icon: a StatusNotifierItem served over GDBus, and its menu served by libdbusmenu-glib
# (the dbusmenu protocol's reference server, on GLib alone).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)

function(tidebell_dependency name)
  add_library(tidebell_dep_${name} INTERFACE)
  target_link_libraries(tidebell_dep_${name} INTERFACE ${ARGN})
  add_library(tidebell::${name} ALIAS tidebell_dep_${name})
endfunction()

tidebell_dependency(json nlohmann_json::nlohmann_json)
tidebell_dependency(curl CURL::libcurl)
tidebell_dependency(zlib ZLIB::ZLIB)
tidebell_dependency(isal PkgConfig::ISAL)
tidebell_dependency(fmt fmt::fmt)
tidebell_dependency(sodium PkgConfig::SODIUM)
tidebell_dependency(nettle PkgConfig::NETTLE)
tidebell_dependency(pugixml PkgConfig::PUGIXML)
tidebell_dependency(re2 PkgConfig::RE2)
tidebell_dependency(icu PkgConfig::ICU)
tidebell_dependency(freetype PkgConfig::FREETYPE)
tidebell_dependency(httplib PkgConfig::HTTPLIB)
tidebell_dependency(gio PkgConfig::GIO)
tidebell_dependency(tray PkgConfig::DBUSMENU PkgConfig::GIO)
tidebell_dependency(threads Threads::Threads)
# stb is header-only here (image_io compiles the writer); its headers live in /usr/include/stb.
tidebell_dependency(stb)
target_include_directories(tidebell_dep_stb INTERFACE /usr/include/stb)

# What the application modules (tidebell_core) use. cpp-httplib serves the sign-in's local
# callback server; the fake services of the tests use it too.
add_library(tidebell_deps_core INTERFACE)
target_link_libraries(tidebell_deps_core INTERFACE
  tidebell::json tidebell::curl tidebell::zlib tidebell::isal tidebell::fmt tidebell::sodium tidebell::nettle
  tidebell::pugixml tidebell::re2 tidebell::icu tidebell::freetype tidebell::stb
  tidebell::httplib tidebell::threads)
add_library(tidebell::deps_core ALIAS tidebell_deps_core)

if(TIDEBELL_BUILD_GUI)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  find_package(OpenGL REQUIRED)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
  add_library(tidebell_deps_ui INTERFACE)
  target_include_directories(tidebell_deps_ui INTERFACE /usr/include/imgui/backends)
  target_link_libraries(tidebell_deps_ui INTERFACE PkgConfig::IMGUI PkgConfig::GLFW OpenGL::GL
    tidebell::freetype ${CMAKE_DL_LIBS})
  add_library(tidebell::deps_ui ALIAS tidebell_deps_ui)
endif()
