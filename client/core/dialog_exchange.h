// What the comment and disable dialogs and the controls hand each other. A dialog never
// talks to the server: the command fills an exchange record before the dialog opens, the
// dialog leaves its result there, and the periodic tick of the control that opened it sends
// what the result asks for. One set of records per user-interface thread, shared by every
// ListView and SmallView on it (the owner field says which kind of control opened a dialog).
//
// The comment request is asynchronous: the control waits without blocking its thread, and
// an answer is taken only when it matches the request (same control, handle and tag); one
// that comes after the wait gave up is dropped.
//
// Not thread-safe, by design: each thread has its own records (ThreadExchanges()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/core/connection_observer.h"

namespace alarmcore {

// Who opened a dialog: 0 nobody (nothing to save), 1 a ListView, 2 a SmallView.
enum ExchangeOwner : int16_t { Owner_None = 0, Owner_ListView = 1, Owner_SmallView = 2 };

struct CommentExchange {
    bool answerArrived = false;
    bool dialogClosed = false;
    int16_t owner = Owner_None;
    int32_t alarmHandle = 0;
    std::string tag;          // as answered; emptied by the dialog, set again only by "Spara"
    std::string commentFile;  // as answered (empty: the server cannot save it); like tag
    std::string oldText;      // on arrival the answer's text; on "Spara" what the dialog first showed
    std::string editedText;   // on "Spara"
    std::string userName;
    bool editAllowed = false;
    int16_t appendMode = 0;   // AppendInfoToAlarmComment

    // The request in flight: which control asked (an address used only as an identity),
    // for which alarm, and how long it may still wait.
    const void* requester = nullptr;
    int16_t requestOwner = Owner_None;
    int32_t requestHandle = 0;
    std::string requestTag;
    int32_t waitLeftMs = 0;
};

struct ShortCommentExchange {
    int16_t owner = Owner_None;
    int32_t alarmHandle = 0;
    std::string oldText;
    std::string resultText;
    bool dialogClosed = false;
};

struct DialogExchanges {
    CommentExchange comment;
    ShortCommentExchange shortComment;
    // The reason typed in the disable comment dialog; empty abandons the disable. Taken
    // (and so emptied) by the disable that uses it, so a reason never follows another alarm.
    std::string disableComment;
    // A dialog of these records is open (they are modal: one at a time).
    bool dialogOpen = false;
};

DialogExchanges& ThreadExchanges();

// --- the alarm comment request ---

// How long a comment request waits for its answer.
constexpr int32_t kCommentWaitMs = 10000;

// Starts a request of requester for the alarm; false while another request is in flight.
bool StartCommentRequest(CommentExchange& ex, const void* requester, int16_t owner, int32_t handle,
                         std::string_view tag);
bool CommentRequestPending(const CommentExchange& ex, const void* requester);
// An answer on requester's connection. When it matches the request, the exchange takes it
// (tag, file, text, user, edit allowed, append mode), the request ends and the result is true.
bool AcceptCommentAnswer(CommentExchange& ex, const void* requester, const CommentReply& reply,
                         std::string_view userName, bool editAllowed, int16_t appendMode);
// The time passed while waiting; true when the request has just run out of time (it ends).
bool CommentWaitExpired(CommentExchange& ex, const void* requester, int elapsedMs);
// Gives up the request (session lost, control gone); a late answer is then dropped.
void CancelCommentRequest(CommentExchange& ex, const void* requester);

// --- the dialogs' texts ---

// The alarm comment as the dialog first shows it when editing is allowed: the text, then by
// append mode 1 to 3 a line "--- user ---", "--- date ---" or "--- date --- user ---"; any
// mode above 0 first adds two line ends to a text that is not empty.
std::string CommentWithHeader(std::string_view text, int16_t appendMode, std::string_view userName,
                              std::string_view dateTime);

// Line ends between the wire ("\r\n") and a text box ("\n").
std::string ToEditorLines(std::string_view text);
std::string ToWireLines(std::string_view text);

// The disable comment dialog's confirm button: the reason is not only blanks.
bool DisableReasonGiven(std::string_view text);

// --- what the tick sends ---

struct PendingRequest {
    uint32_t type = 0;
    std::string payload;
};

// For a control of kind owner: the comment to save once its dialog closed (only when the
// server named a file and the text changed), and the short comment the same way. Either
// ends the exchange (owner 0) whether or not there is something to send.
std::optional<PendingRequest> TakeCommentSave(CommentExchange& ex, int16_t owner);
std::optional<PendingRequest> TakeShortCommentSave(ShortCommentExchange& ex, int16_t owner);

// --- the dialog place store ---

// Window place and size in twips.
struct DialogPlace {
    int32_t top = 0, left = 0, height = 0, width = 0;
    bool operator==(const DialogPlace&) const = default;
};

// The place a dialog opens at: centred on the screen, then each stored value (Top, Left,
// Height, Width of "Klaxora Client", "Parameters", "<dialog>.<key>") in place of the centred
// one, clamped to keep the top left corner on the screen.
DialogPlace RestorePlace(std::string_view dialog, const DialogPlace& current, int32_t screenWidth,
                         int32_t screenHeight);
void StorePlace(std::string_view dialog, const DialogPlace& place);

}  // namespace alarmcore
