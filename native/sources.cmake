# The module's R-free sources: everything below src/ except src/boundary/,
# shared by the native tests and the fuzz harnesses. A glob, so that the list
# cannot drift from the tree (re-run cmake after adding a file).
file(GLOB CORE_SOURCES CONFIGURE_DEPENDS
  ${SRC}/core/*.cpp
  ${SRC}/parser/*.cpp
  ${SRC}/tabular/*.cpp
  ${SRC}/encoder/*.cpp
  ${SRC}/streaming/*.cpp
)

# The compression libraries, as configure finds them for the R build: each one
# found adds its WRENFOLD_HAVE_ definition, and a codec whose library is
# missing reports that it was left out instead of failing the build.
find_package(ZLIB)
find_package(BZip2)
find_package(LibLZMA)
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(ZSTD IMPORTED_TARGET libzstd)
endif()
set(CODEC_LIBRARIES "")
set(CODEC_DEFINITIONS "")
if(ZLIB_FOUND)
  list(APPEND CODEC_LIBRARIES ZLIB::ZLIB)
  list(APPEND CODEC_DEFINITIONS WRENFOLD_HAVE_ZLIB)
endif()
if(BZIP2_FOUND)
  list(APPEND CODEC_LIBRARIES BZip2::BZip2)
  list(APPEND CODEC_DEFINITIONS WRENFOLD_HAVE_BZIP2)
endif()
if(LIBLZMA_FOUND)
  list(APPEND CODEC_LIBRARIES LibLZMA::LibLZMA)
  list(APPEND CODEC_DEFINITIONS WRENFOLD_HAVE_LZMA)
endif()
if(ZSTD_FOUND)
  list(APPEND CODEC_LIBRARIES PkgConfig::ZSTD)
  list(APPEND CODEC_DEFINITIONS WRENFOLD_HAVE_ZSTD)
else()
  find_library(ZSTD_LIBRARY zstd)
  find_path(ZSTD_INCLUDE_DIR zstd.h)
  if(ZSTD_LIBRARY AND ZSTD_INCLUDE_DIR)
    add_library(wrenfold_zstd INTERFACE)
    target_link_libraries(wrenfold_zstd INTERFACE ${ZSTD_LIBRARY})
    target_include_directories(wrenfold_zstd INTERFACE ${ZSTD_INCLUDE_DIR})
    list(APPEND CODEC_LIBRARIES wrenfold_zstd)
    list(APPEND CODEC_DEFINITIONS WRENFOLD_HAVE_ZSTD)
  endif()
endif()
