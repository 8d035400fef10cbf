# The libraries that zarvo core compiles against, all from Debian packages
# that scripts/install-deps installs. Each is looked up quietly; when any is
# missing, configuration stops with one message naming every missing library,
# its Debian package and the script, instead of the first lookup's error.
set(_zarvo_missing_libraries "")
macro(_zarvo_require found_variable library debian_package)
  if(NOT ${found_variable})
    list(APPEND _zarvo_missing_libraries "${library} (Debian package ${debian_package})")
  endif()
endmacro()

find_package(PkgConfig QUIET)
_zarvo_require(PKG_CONFIG_FOUND "pkg-config" pkg-config)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(UTF8PROC QUIET IMPORTED_TARGET libutf8proc)
endif()
_zarvo_require(UTF8PROC_FOUND "utf8proc" libutf8proc-dev)
find_package(ICU QUIET COMPONENTS uc i18n data)
_zarvo_require(ICU_FOUND "ICU" libicu-dev)
find_package(fmt QUIET)
_zarvo_require(fmt_FOUND "{fmt}" libfmt-dev)
find_path(ZARVO_RAPIDJSON_INCLUDE_DIR rapidjson/reader.h)
_zarvo_require(ZARVO_RAPIDJSON_INCLUDE_DIR "RapidJSON" rapidjson-dev)
if(ZARVO_BUILD_PYTHON)
  find_package(Python 3.10 QUIET COMPONENTS Interpreter Development.Module)
  _zarvo_require(Python_Development.Module_FOUND "the Python headers" python3-dev)
endif()
if(ZARVO_BUILD_TESTS)
  find_package(GTest QUIET)
  _zarvo_require(GTest_FOUND "GoogleTest" "libgtest-dev and libgmock-dev")
endif()

if(_zarvo_missing_libraries)
  list(JOIN _zarvo_missing_libraries ", " _zarvo_missing_text)
  message(FATAL_ERROR "zarvo core cannot be built: missing ${_zarvo_missing_text}. "
                      "Run scripts/install-deps (it installs them with apt-get), then build again.")
endif()
