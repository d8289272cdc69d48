# Third-party libraries that more than one folder uses, found once for the whole build.
#   KestuLz4               liblz4 (Debian liblz4-dev)
#   KestuLzmaDecoder       the LZMA SDK decoder, compiled from the sources Debian's lzma-dev
#                          installs in /usr/include/lzma (the package ships sources, not a library)
#   KestuLzmaEncoder       the LZMA SDK encoder, single-threaded, from the same sources
#   PkgConfig::KESTU_XXHASH  xxHash (Debian libxxhash-dev)
#   sparsehash             header-only hash tables (Debian libsparsehash-dev), checked for here
find_package(PkgConfig REQUIRED)

find_path(KESTU_LZ4_INCLUDE_DIR lz4.h REQUIRED)
find_library(KESTU_LZ4_LIBRARY lz4 REQUIRED)
add_library(KestuLz4 UNKNOWN IMPORTED)
set_target_properties(KestuLz4 PROPERTIES
    IMPORTED_LOCATION ${KESTU_LZ4_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${KESTU_LZ4_INCLUDE_DIR})

find_path(KESTU_LZMA_SDK_DIR LzmaDec.c PATH_SUFFIXES lzma REQUIRED)
add_library(KestuLzmaDecoder STATIC ${KESTU_LZMA_SDK_DIR}/LzmaDec.c)
add_library(KestuLzmaEncoder STATIC ${KESTU_LZMA_SDK_DIR}/LzmaEnc.c ${KESTU_LZMA_SDK_DIR}/LzFind.c)
target_compile_definitions(KestuLzmaEncoder PRIVATE _7ZIP_ST)
foreach(target KestuLzmaDecoder KestuLzmaEncoder)
    # Third-party C: keep its warnings out of ours, and compile each file on its own.
    target_compile_options(${target} PRIVATE -w)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)
endforeach()

pkg_check_modules(KESTU_XXHASH REQUIRED IMPORTED_TARGET libxxhash)
find_path(KESTU_SPARSEHASH_INCLUDE_DIR sparsehash/dense_hash_map REQUIRED)
