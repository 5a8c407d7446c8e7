#include "hostkit/version_note.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/fs.h"

namespace hostkit {

namespace {

// ELF identification and the fields used here (System V ABI, "ELF header", "Program
// header", "Section header", "Note section").
constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr int kClassIndex = 4, kDataIndex = 5;
constexpr uint8_t kClass32 = 1, kClass64 = 2, kDataLittle = 1, kDataBig = 2;
constexpr uint32_t kProgramNote = 4;  // PT_NOTE
constexpr uint32_t kSectionNote = 7;  // SHT_NOTE

// More than any file of ours carries; a file that claims more is not one of ours.
constexpr uint64_t kMaxHeaders = 4096;
constexpr uint64_t kMaxNoteArea = 64 * 1024;
constexpr uint64_t kMaxVersionLength = 1024;

// Reads fixed fields from one header in the file's byte order.
class Fields {
public:
    Fields(const uint8_t* bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
    uint64_t At(size_t offset, size_t width) const {
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            uint8_t byte = bytes_[big_ ? offset + i : offset + width - 1 - i];
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    const uint8_t* bytes_;
    bool big_;
};

// Where a table of headers lies and how its fields are laid out, for 32- and 64-bit files.
struct Layout {
    bool is64;
    bool big;
    // Program header: type, offset, file size, alignment.
    size_t phType() const { return 0; }
    size_t phOffset() const { return is64 ? 8 : 4; }
    size_t phFileSize() const { return is64 ? 32 : 16; }
    size_t phAlign() const { return is64 ? 48 : 28; }
    size_t phSize() const { return is64 ? 56 : 32; }
    // Section header: type, offset, size, alignment.
    size_t shType() const { return 4; }
    size_t shOffset() const { return is64 ? 24 : 16; }
    size_t shSize() const { return is64 ? 32 : 20; }
    size_t shAlign() const { return is64 ? 48 : 32; }
    size_t shEntrySize() const { return is64 ? 64 : 40; }
    size_t word() const { return is64 ? 8 : 4; }
};

struct NoteArea {
    uint64_t offset = 0, size = 0, align = 4;
};

bool Within(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

uint64_t RoundUp(uint64_t value, uint64_t align) { return (value + align - 1) / align * align; }

// The version text of one note, or empty when the note is not a valid version note.
std::string VersionOf(const uint8_t* desc, uint64_t descSize) {
    if (descSize < 2 || descSize > kMaxVersionLength) return {};
    const void* zero = std::memchr(desc, 0, descSize);
    if (zero == nullptr) return {};
    size_t length = static_cast<const uint8_t*>(zero) - desc;
    if (length == 0) return {};
    for (size_t i = 0; i < length; ++i) {
        if (desc[i] < 0x20 || desc[i] == 0x7F) return {};
    }
    return std::string(reinterpret_cast<const char*>(desc), length);
}

// Walks the notes of one area; the first valid version note wins.
std::string FindInArea(const ReadAt& read, const NoteArea& area, bool big) {
    if (area.size < 12 || area.size > kMaxNoteArea) return {};
    std::vector<uint8_t> bytes(area.size);
    if (!read(area.offset, bytes.size(), bytes.data())) return {};
    // Notes are 4-byte aligned, except in areas aligned to 8 (.note.gnu.property).
    uint64_t align = area.align == 8 ? 8 : 4;
    uint64_t at = 0;
    while (bytes.size() - at >= 12) {
        Fields note(bytes.data() + at, big);
        uint64_t nameSize = note.At(0, 4), descSize = note.At(4, 4), type = note.At(8, 4);
        // The descriptor starts at the next boundary after header and name (at is one).
        uint64_t nameAt = at + 12;
        uint64_t descAt = at + RoundUp(12 + nameSize, align);
        uint64_t end = descAt + RoundUp(descSize, align);
        if (end > bytes.size()) return {};
        if (type == kVersionNoteType && nameSize == sizeof kVersionNoteName &&
            std::memcmp(bytes.data() + nameAt, kVersionNoteName, sizeof kVersionNoteName) == 0) {
            return VersionOf(bytes.data() + descAt, descSize);
        }
        at = end;
    }
    return {};
}

// The note areas named by one header table (program headers, else section headers).
std::vector<NoteArea> NoteAreas(const ReadAt& read, uint64_t fileSize, const Layout& layout,
                                uint64_t tableOffset, uint64_t entrySize, uint64_t count,
                                bool sections) {
    std::vector<NoteArea> areas;
    size_t needed = sections ? layout.shEntrySize() : layout.phSize();
    if (count == 0 || count > kMaxHeaders || entrySize < needed || entrySize > 1024) return areas;
    if (!Within(tableOffset, entrySize * count, fileSize)) return areas;
    std::vector<uint8_t> table(entrySize * count);
    if (!read(tableOffset, table.size(), table.data())) return areas;
    for (uint64_t i = 0; i < count; ++i) {
        Fields header(table.data() + i * entrySize, layout.big);
        uint32_t type = static_cast<uint32_t>(header.At(sections ? layout.shType() : layout.phType(), 4));
        if (type != (sections ? kSectionNote : kProgramNote)) continue;
        NoteArea area;
        area.offset = header.At(sections ? layout.shOffset() : layout.phOffset(), layout.word());
        area.size = header.At(sections ? layout.shSize() : layout.phFileSize(), layout.word());
        area.align = header.At(sections ? layout.shAlign() : layout.phAlign(), layout.word());
        if (Within(area.offset, area.size, fileSize)) areas.push_back(area);
    }
    return areas;
}

}  // namespace

std::string VersionNoteOf(const ReadAt& read, uint64_t fileSize) {
    uint8_t ident[64] = {};
    if (fileSize < 52 || !read(0, fileSize >= 64 ? 64 : 52, ident)) return {};
    if (std::memcmp(ident, kElfMagic, sizeof kElfMagic) != 0) return {};
    uint8_t elfClass = ident[kClassIndex], data = ident[kDataIndex];
    if ((elfClass != kClass32 && elfClass != kClass64) || (data != kDataLittle && data != kDataBig)) return {};
    Layout layout{elfClass == kClass64, data == kDataBig};
    if (layout.is64 && fileSize < 64) return {};
    Fields header(ident, layout.big);
    // e_phoff, e_shoff, then e_phentsize, e_phnum, e_shentsize, e_shnum.
    uint64_t phOffset = header.At(layout.is64 ? 32 : 28, layout.word());
    uint64_t shOffset = header.At(layout.is64 ? 40 : 32, layout.word());
    size_t sizes = layout.is64 ? 54 : 42;
    uint64_t phEntrySize = header.At(sizes, 2), phCount = header.At(sizes + 2, 2);
    uint64_t shEntrySize = header.At(sizes + 4, 2), shCount = header.At(sizes + 6, 2);

    // The program headers survive any stripping; section headers serve files without them.
    for (bool sections : {false, true}) {
        std::vector<NoteArea> areas =
            sections ? NoteAreas(read, fileSize, layout, shOffset, shEntrySize, shCount, true)
                     : NoteAreas(read, fileSize, layout, phOffset, phEntrySize, phCount, false);
        for (const NoteArea& area : areas) {
            std::string version = FindInArea(read, area, layout.big);
            if (!version.empty()) return version;
        }
    }
    return {};
}

std::string ReadVersionNote(const std::string& path) {
    // Only regular files: a FIFO or a device would block or never end.
    if (!platform::fs::IsRegularFile(path)) return {};
    platform::File file = platform::File::OpenReadOnly(path);
    int64_t size = file.IsOpen() ? file.Size() : -1;
    if (size < 0) return {};
    auto read = [&file](uint64_t offset, size_t count, void* out) {
        return offset <= INT64_MAX && file.ReadAt(static_cast<int64_t>(offset), out, count);
    };
    return VersionNoteOf(read, static_cast<uint64_t>(size));
}

}  // namespace hostkit
