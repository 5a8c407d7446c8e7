/*
 * Tests VersionNoteOf and ReadVersionNote against the test binary's own image, read from
 * /proc/self/exe, against copies of it damaged one field at a time, and against a hand-built
 * 32-bit big-endian image. VersionOfImage feeds an in-memory string through a ReadAt that refuses
 * any range past the end, so each case shows whether the reader's own checks reject the damage.
 * NoteAt finds the note by its name bytes and steps back over the 12-byte header of name size,
 * descriptor size and type.
 */
#include "hostkit/version_note.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/fs.h"
#include "tests/support/temp_folder.h"

namespace hostkit {
namespace {

using testing_support::TempFolder;

std::string ThisProgram() {
    std::string bytes;
    EXPECT_TRUE(platform::fs::ReadWholeFile("/proc/self/exe", bytes));
    return bytes;
}

std::string VersionOfImage(const std::string& image) {
    auto read = [&image](uint64_t offset, size_t size, void* out) {
        // The offset is compared first so that image.size() - offset cannot wrap below zero.
        if (offset > image.size() || size > image.size() - offset) return false;
        std::memcpy(out, image.data() + offset, size);
        return true;
    };
    return VersionNoteOf(read, image.size());
}

// Offset of our note's header in an image.
size_t NoteAt(const std::string& image) {
    // The name is searched together with its zero byte, 8 bytes in all, matching the name size the
    // reader compares against.
    size_t name = image.find(std::string("Norvane\0", 8));
    EXPECT_NE(name, std::string::npos);
    EXPECT_GE(name, 12u);
    return name - 12;
}

// Writes in the host's byte order, which is the test binary's own order since it is the running
// program.
void Put32(std::string& image, size_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); }

TEST(VersionNote, OurOwnBinariesCarryTheProjectVersion) {
    // The file route and the in-memory route must both give the build's version.
    EXPECT_EQ(ReadVersionNote("/proc/self/exe"), KLAXORA_VERSION);
    EXPECT_EQ(VersionOfImage(ThisProgram()), KLAXORA_VERSION);
}

TEST(VersionNote, FilesWithoutANoteGiveNothing) {
    TempFolder folder;
    testing_support::WriteFile(folder / "text", "just some text, longer than an ELF header would be ....");
    testing_support::WriteFile(folder / "empty", "");
    // The text fails the magic check, the empty file is shorter than 52 bytes, and the missing
    // path, the folder and /dev/null are not regular files; /bin/sh is an ELF file that carries no
    // such note.
    for (const std::string& path : {folder / "text", folder / "empty", folder / "missing", folder.Path(),
                                    std::string("/dev/null"), std::string("/bin/sh")}) {
        EXPECT_EQ(ReadVersionNote(path), "") << path;
    }
}

TEST(VersionNote, ADamagedNoteOrHeaderGivesNothing) {
    const std::string original = ThisProgram();
    const size_t note = NoteAt(original);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // Each damage breaks one check: a name size of 7 is not 8, huge sizes push the note's end past
    // its area, a descriptor size of 5 leaves no zero byte within it and 0 is under the minimum of
    // 2, and note + 20 is the descriptor's first byte (12 header bytes plus the 8-byte name).
    const Case cases[] = {
        {"name size 7", [&](std::string& b) { Put32(b, note, 7); }},
        {"name size huge", [&](std::string& b) { Put32(b, note, 0xFFFFFFF0u); }},
        {"descriptor size huge", [&](std::string& b) { Put32(b, note + 4, 0xFFFFFFF0u); }},
        {"descriptor without its zero byte", [&](std::string& b) { Put32(b, note + 4, 5); }},
        {"descriptor size 0", [&](std::string& b) { Put32(b, note + 4, 0); }},
        {"another type", [&](std::string& b) { Put32(b, note + 8, 2); }},
        {"another name", [&](std::string& b) { b[note + 12 + 6] = 'f'; }},
        {"control character in the version", [&](std::string& b) { b[note + 20] = '\n'; }},
        {"empty version", [&](std::string& b) { b[note + 20] = '\0'; }},
        {"no ELF magic", [](std::string& b) { b[1] = 'X'; }},
        {"unknown class", [](std::string& b) { b[4] = 3; }},
        {"unknown byte order", [](std::string& b) { b[5] = 0; }},
        {"cut inside the note", [&](std::string& b) { b.resize(note + 16); }},
        {"cut to the ELF header", [](std::string& b) { b.resize(64); }},
        {"cut inside the ELF header", [](std::string& b) { b.resize(40); }},
    };
    // Every case damages a fresh copy, so only one field differs from the working image.
    for (const Case& c : cases) {
        std::string image = original;
        c.damage(image);
        EXPECT_EQ(VersionOfImage(image), "") << c.what;
    }
}

TEST(VersionNote, DamagedProgramHeadersStillLeaveTheSectionHeaders) {
    std::string image = ThisProgram();
    // In this 64-bit little-endian image e_phoff spans bytes 32 to 39; byte 39 is its top byte, so
    // the offset becomes huge and Within drops the program headers.
    image[32] = static_cast<char>(0xFF);  // e_phoff points past the end
    image[39] = 0x7F;
    EXPECT_EQ(VersionOfImage(image), KLAXORA_VERSION);
    // Bytes 0x3C and 0x3D hold e_shnum (54 + 6 in a 64-bit header); a count of 0 yields no section
    // note areas, so nothing is left to search.
    image[0x3C] = image[0x3D] = 0;  // and no section headers either
    EXPECT_EQ(VersionOfImage(image), "");
}

// A 32-bit big-endian file with only a section header table, as another toolchain or a
// stripped program header table would leave it.
TEST(VersionNote, ReadsThirtyTwoBitBigEndianFilesThroughTheirSectionHeaders) {
    auto be16 = [](std::string& b, size_t at, uint16_t v) { b[at] = char(v >> 8), b[at + 1] = char(v); };
    auto be32 = [](std::string& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
    };
    // A 52-byte 32-bit header with e_phnum left at 0, so only the section headers can lead to the
    // note.
    std::string image(52, '\0');
    image.replace(0, 6, std::string("\x7F" "ELF\x01\x02", 6));
    std::string note(12, '\0');
    // Name size 8, descriptor size 6 (five characters and the zero byte) and type 1; name and
    // descriptor each pad to 8 bytes, making the note 28 bytes.
    be32(note, 0, 8);
    be32(note, 4, 6);
    be32(note, 8, 1);
    note += std::string("Norvane\0" "2.5.1\0\0\0", 16);
    const size_t noteAt = image.size();
    image += note;
    const size_t sectionsAt = image.size();
    // Two 40-byte entries; entry 0 stays all zero, so its type 0 is skipped.
    image += std::string(80, '\0');  // section 0 and the note section
    // In the 32-bit header e_shoff sits at 32, and the sizes start at 42, putting e_shentsize at
    // 46 and e_shnum at 48.
    be32(image, 32, static_cast<uint32_t>(sectionsAt));  // e_shoff
    be16(image, 46, 40);                                  // e_shentsize
    be16(image, 48, 2);                                   // e_shnum
    // Within a 32-bit section entry, type, offset, size and alignment sit at 4, 16, 20 and 32.
    be32(image, sectionsAt + 40 + 4, 7);                  // sh_type SHT_NOTE
    be32(image, sectionsAt + 40 + 16, static_cast<uint32_t>(noteAt));
    be32(image, sectionsAt + 40 + 20, static_cast<uint32_t>(note.size()));
    be32(image, sectionsAt + 40 + 32, 4);
    EXPECT_EQ(VersionOfImage(image), "2.5.1");
    // The note starts at 52, so a size of the whole image reaches past the end and Within drops
    // the area.
    be32(image, sectionsAt + 40 + 20, static_cast<uint32_t>(image.size()));  // beyond the file
    EXPECT_EQ(VersionOfImage(image), "");
}

}  // namespace
}  // namespace hostkit
