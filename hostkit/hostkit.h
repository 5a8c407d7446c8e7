/* Hostkit, the utility library of the SCADA runtime (libhostkit.so).
 *
 * DspEdit, DspPopupMenu and Ping start a task and return its number (0 to 29) at once,
 * or -1 when it cannot start (all 30 task slots taken; no display for a window). Poll
 * IsActive until it returns 0, then fetch the result once with GetData, which frees the
 * task's slot. GetData and GetVersion return a buffer of the calling thread (at most 254
 * characters) that stays valid until that thread's next GetData or GetVersion.
 *
 * A host with a Qt application of its own gets the windows on its GUI thread (Qt allows
 * no other). A script may call from that thread too and poll there without returning to
 * the event loop: each IsActive call for a task that still runs then runs the events
 * waiting on the thread (the window's input among them) before it answers, as a modal
 * dialog's loop would, and returns without waiting for more.
 *
 * Texts are 8-bit Windows-1252, paths as the file system has them (UTF-8, or
 * Windows-1252 that is converted). A NULL text counts as empty. */
#ifndef HOSTKIT_HOSTKIT_H
#define HOSTKIT_HOSTKIT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HOSTKIT_EXPORT __attribute__((visibility("default")))

/* A single-line edit box; x, y relative to the active window's client area (-1: centred
 * on the mouse). Result: the text after Enter or a loss of focus, the initial text after
 * Escape. */
HOSTKIT_EXPORT int16_t DspEdit(const char* text, int32_t x, int32_t y, int32_t width, int32_t height);

/* index 0 to 999 adds text to that menu (items, "MinWidth,<n>", "AlignLeft", "AlignCenter",
 * "AlignRight") and returns -1; index -1 shows menu 0 (text empties, and may name the
 * alignment) and returns the task, or -2 when menu 0 is empty; below -1 closes the menu
 * shown last and returns -2. folder, when not empty, is where "[name]" bitmaps are read
 * from. Result: the chosen command's number, or "0". */
HOSTKIT_EXPORT int16_t DspPopupMenu(int32_t index, char* text, int32_t x, int32_t y, const char* folder);

/* One ICMP echo request. Result: "1" answered, "0" no answer within the time-out (0 or
 * less: one second), "-2" host unknown or no ICMP socket, or while a name is resolved its
 * address. */
HOSTKIT_EXPORT int16_t Ping(const char* host, int32_t timeoutSeconds);

HOSTKIT_EXPORT int16_t IsActive(int16_t task);
HOSTKIT_EXPORT const char* GetData(int16_t task);

/* The version note of a file ("Norvane" ELF note), or an empty text. */
HOSTKIT_EXPORT const char* GetVersion(const char* path);

#ifdef __cplusplus
}
#endif

#endif
