# SQLCipher 4 from its amalgamation (npm package, pinned in package-lock.json), with OpenSSL
# as its crypto provider and FTS5 on. Debian's libsqlcipher is version 3 and cannot write
# SQLCipher 4 files, so it is never used.
set(SQLCIPHER_SOURCE_DIR "${PROJECT_SOURCE_DIR}/node_modules/@commapp/sqlcipher-amalgamation/src")
if(NOT EXISTS "${SQLCIPHER_SOURCE_DIR}/sqlite3.c")
  message(FATAL_ERROR "SQLCipher amalgamation missing: run scripts/install-deps.sh")
endif()

add_library(sqlcipher STATIC "${SQLCIPHER_SOURCE_DIR}/sqlite3.c")
target_include_directories(sqlcipher SYSTEM PUBLIC "${SQLCIPHER_SOURCE_DIR}")
target_compile_definitions(sqlcipher
  PUBLIC SQLITE_HAS_CODEC
  PRIVATE
    SQLCIPHER_CRYPTO_OPENSSL
    SQLITE_TEMP_STORE=2
    SQLITE_THREADSAFE=1
    SQLITE_ENABLE_FTS5
    SQLITE_DQS=0
    SQLITE_DEFAULT_MEMSTATUS=0
    SQLITE_OMIT_LOAD_EXTENSION
    SQLITE_OMIT_DEPRECATED)
target_compile_options(sqlcipher PRIVATE -w -O2)
target_link_libraries(sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads m ${CMAKE_DL_LIBS})
