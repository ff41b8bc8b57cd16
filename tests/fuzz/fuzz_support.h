// Shared by the fuzz targets: the engine set up once, its output muted, and
// inputs that the engine reads from a file written to a private path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Builds the engine's tables and mutes its standard output (the replies and
// the book's error lines); standard error stays for the fuzzer's reports.
void fuzz_init_engine();
// Writes data to a file of this process's own (name plus the process id)
// and returns its path.
std::string fuzz_write_input(const char *name, const uint8_t *data, size_t size);
// Frees the records the engine created one by one and empties the table; only
// for a table without records read from a learn file.
void fuzz_table_release();
