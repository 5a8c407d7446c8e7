// The version note reader of Hostkit's GetVersion: any file a script names, read as an
// ELF image.
//
// Input: the file.
//
// Checked: a version found is non-empty text without control characters; the same file
// read from disk gives the same answer as from memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "hostkit/version_note.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string g_folder;

void RemoveFolder() { fuzzing::RemoveTree(g_folder); }

[[noreturn]] void Fail(const char* what, const std::string& version) {
    std::fprintf(stderr, "version_note: %s (\"%s\")\n", what, version.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_folder = fuzzing::MakeScratchFolder("version-note");
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto read = [data, size](uint64_t offset, size_t count, void* out) {
        if (offset > size || count > size - offset) return false;
        if (count > 0) std::memcpy(out, data + offset, count);
        return true;
    };
    std::string version = hostkit::VersionNoteOf(read, size);
    for (unsigned char c : version) {
        if (c < 0x20 || c == 0x7F) Fail("a control character in the version", version);
    }
    std::string path = g_folder + "file";
    fuzzing::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
    if (hostkit::ReadVersionNote(path) != version) Fail("the file on disk reads otherwise", version);
    return 0;
}
