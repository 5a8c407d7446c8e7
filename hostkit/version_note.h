// Reads the version note of a file: the ELF note named "Norvane" (type 1) that every
// executable and shared library of Klaxora carries (cmake/version_note.cc). Its descriptor
// is the version text with a zero byte.
//
// The file is anybody's: every offset, size and count from it is checked against the
// file's length before it is used, and only the headers and the note areas are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace hostkit {

inline constexpr char kVersionNoteName[] = "Norvane";
inline constexpr uint32_t kVersionNoteType = 1;

// Reads size bytes at offset into out; false when they cannot be had.
using ReadAt = std::function<bool(uint64_t offset, size_t size, void* out)>;

// The version text of an ELF image of fileSize bytes; empty when it has no valid note.
std::string VersionNoteOf(const ReadAt& read, uint64_t fileSize);

// The version text of the file at path; empty when it cannot be read or has no note.
std::string ReadVersionNote(const std::string& path);

}  // namespace hostkit
