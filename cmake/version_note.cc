// The version note every executable and shared library of Klaxora carries: an ELF note
// named "Norvane" whose descriptor is the version text, so the version of a file on disk
// can be read without running it (Hostkit's GetVersion reads it).
//
// Written in assembler rather than as a C++ object: a sanitizer build pads instrumented
// globals with red zones, and the note must stay exactly the bytes a reader expects.
// Layout (all fields 4-byte aligned): namesz = 8, descsz, type 1, "Norvane\0", then the
// version text with its zero byte.

#ifndef KLAXORA_VERSION
#error "KLAXORA_VERSION is defined by the top-level CMakeLists"
#endif

asm(".pushsection .note.Norvane, \"a\", @note\n"
    ".balign 4\n"
    ".long 8\n"
    ".long 2f - 1f\n"
    ".long 1\n"
    ".asciz \"Norvane\"\n"
    "1: .asciz \"" KLAXORA_VERSION "\"\n"
    "2: .balign 4\n"
    ".popsection\n");
