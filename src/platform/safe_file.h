#ifndef DISCS_PLATFORM_SAFE_FILE_H
#define DISCS_PLATFORM_SAFE_FILE_H

#include <cstddef>
#include <vector>

// Replaces the file at path with bytes, whole or not at all: the bytes go to
// a temporary file in the same folder, are flushed to the disk and only then
// renamed over the old file. A full disk, a write error or a kill half-way
// leaves the old file as it was. A file that exists but may not be written
// (or is no plain file) is left alone. Returns whether the file was replaced.
// A kill leaves the temporary file (path.partial-XXXXXX) behind; a later
// replacement of the same path removes it once it is ten minutes old.
bool replace_file(const char* path, const std::vector<unsigned char>& bytes);

// Reads at most max_bytes of a plain file into bytes. False when the file
// cannot be opened or is not a plain file (a folder, a pipe, a device), so
// that nothing here ever blocks or reads without end.
bool read_plain_file(const char* path, std::size_t max_bytes, std::vector<unsigned char>& bytes);

#endif
