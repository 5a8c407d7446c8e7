/*
 * Keeps the per-thread dialog records and the steps around them: a comment request that starts,
 * takes a matching answer, times out or is cancelled; line-end and header handling for the
 * dialogs' texts; the tick that turns a closed dialog's result into a set-comment or
 * set-small-comment request; and saving and restoring dialog places. A request is in flight
 * exactly while requester is not null: every path that ends it sets it back to null, and a new one
 * cannot start before that.
 */
#include "client/core/dialog_exchange.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "client/core/operator_commands.h"
#include "client/core/settings_text.h"
#include "client/core/user_store.h"
#include "protocol/client_protocol.h"

namespace alarmcore {

DialogExchanges& ThreadExchanges() {
    // Each thread gets its own records, made on first use, so controls on one thread share them
    // and other threads never see them.
    thread_local DialogExchanges exchanges;
    return exchanges;
}

// ---------------------------------------------------------------- the comment request

bool StartCommentRequest(CommentExchange& ex, const void* requester, int16_t owner, int32_t handle,
                         std::string_view tag) {
    // Only one request at a time per thread, whichever control asked.
    if (ex.requester != nullptr) return false;
    ex.answerArrived = false;
    ex.requester = requester;
    ex.requestOwner = owner;
    ex.requestHandle = handle;
    ex.requestTag = std::string(tag);
    ex.waitLeftMs = kCommentWaitMs;
    return true;
}

bool CommentRequestPending(const CommentExchange& ex, const void* requester) {
    return requester != nullptr && ex.requester == requester;
}

bool AcceptCommentAnswer(CommentExchange& ex, const void* requester, const CommentReply& reply,
                         std::string_view userName, bool editAllowed, int16_t appendMode) {
    // An answer whose control, handle or tag differs leaves the exchange untouched and the request
    // still waiting.
    if (!CommentRequestPending(ex, requester) || reply.handle != ex.requestHandle || reply.tag != ex.requestTag)
        return false;
    ex.tag = reply.tag;
    ex.commentFile = reply.path;
    ex.oldText = reply.text;
    ex.userName = std::string(userName);
    ex.editAllowed = editAllowed;
    ex.appendMode = appendMode;
    ex.answerArrived = true;
    // Owner and handle come from the request, so the tick of that kind of control later saves for
    // the alarm that was asked about; dialogClosed is reset so the tick waits for this dialog to
    // close.
    ex.owner = ex.requestOwner;
    ex.alarmHandle = ex.requestHandle;
    ex.dialogClosed = false;
    ex.requester = nullptr;
    return true;
}

bool CommentWaitExpired(CommentExchange& ex, const void* requester, int elapsedMs) {
    if (!CommentRequestPending(ex, requester)) return false;
    ex.waitLeftMs -= elapsedMs;
    // A zero or negative remainder ends the wait: with 10000 ms and 250 ms ticks, the 40th tick
    // reports expiry.
    if (ex.waitLeftMs > 0) return false;
    ex.requester = nullptr;
    return true;
}

void CancelCommentRequest(CommentExchange& ex, const void* requester) {
    if (CommentRequestPending(ex, requester)) ex.requester = nullptr;
}

// ---------------------------------------------------------------- texts

std::string CommentWithHeader(std::string_view text, int16_t appendMode, std::string_view userName,
                              std::string_view dateTime) {
    std::string t(text);
    // Example: "abc", mode 2, date "D" gives "abc\r\n\r\n--- D ---\r\n"; an empty text gives just
    // "--- D ---\r\n"; mode 0 returns the text as it is.
    if (!t.empty() && appendMode > 0) t += "\r\n\r\n";
    const std::string user(userName), when(dateTime);
    switch (appendMode) {
        case 1: t += "--- " + user + " ---\r\n"; break;
        case 2: t += "--- " + when + " ---\r\n"; break;
        case 3: t += "--- " + when + " --- " + user + " ---\r\n"; break;
        default: break;
    }
    return t;
}

std::string ToEditorLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "\r\n" pair and a lone "\r" both become one "\n"; a lone "\n" is copied as it is.
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string ToWireLines(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    // Normalising through ToEditorLines first means an existing "\r\n" is not doubled: every line
    // end, whatever its form, becomes exactly one "\r\n".
    for (char c : ToEditorLines(text)) {
        if (c == '\n') out += "\r\n";
        else out.push_back(c);
    }
    return out;
}

bool DisableReasonGiven(std::string_view text) {
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return true;
    return false;
}

// ---------------------------------------------------------------- the tick

std::optional<PendingRequest> TakeCommentSave(CommentExchange& ex, int16_t owner) {
    // Only the kind of control that opened the dialog takes the result, and only after the dialog
    // closed; Owner_None never matches.
    if (ex.owner != owner || owner == Owner_None || !ex.dialogClosed) return std::nullopt;
    // The exchange ends here, before the checks below, so it ends even when there is nothing to
    // send.
    ex.owner = Owner_None;
    if (ex.commentFile.empty() || ex.editedText == ex.oldText) return std::nullopt;
    return PendingRequest{protocol::PACKET_TYPE_SET_COMMENT,
                          SetCommentPayload(ex.alarmHandle, ex.tag, ex.commentFile, ex.editedText)};
}

std::optional<PendingRequest> TakeShortCommentSave(ShortCommentExchange& ex, int16_t owner) {
    if (ex.owner != owner || owner == Owner_None || !ex.dialogClosed) return std::nullopt;
    ex.owner = Owner_None;
    // Unlike the alarm comment there is no file to check; an unchanged text sends nothing.
    if (ex.resultText == ex.oldText) return std::nullopt;
    return PendingRequest{protocol::PACKET_TYPE_SET_SMALLCOMMENT, SetSmallCommentPayload(ex.alarmHandle, ex.resultText)};
}

// ---------------------------------------------------------------- the place store

namespace {

int32_t StoredPlaceValue(std::string_view dialog, const char* key, int32_t current) {
    std::string name = std::string(dialog) + "." + key;
    // The current value is the default, so a missing key keeps the centred value; the stored text
    // is truncated and clamped to the int32 range before conversion.
    std::string text = store::GetSetting(store::kClientApplication, "Parameters", name, std::to_string(current));
    double v = std::trunc(SettingsNumber(text));
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

DialogPlace RestorePlace(std::string_view dialog, const DialogPlace& current, int32_t screenWidth,
                         int32_t screenHeight) {
    DialogPlace p = current;
    // Centred first: width 6000 on a 15360-wide screen gives left 4680; a dialog wider than the
    // screen starts at 0.
    p.left = std::max(0, (screenWidth - p.width) / 2);
    p.top = std::max(0, (screenHeight - p.height) / 2);

    p.top = StoredPlaceValue(dialog, "Top", p.top);
    // A stored top below the screen moves to 100 above its bottom edge (20000 on 11520 gives
    // 11420), and a negative one becomes 0; left works the same way.
    if (p.top > screenHeight) p.top = screenHeight - 100;
    p.top = std::max(0, p.top);
    p.left = StoredPlaceValue(dialog, "Left", p.left);
    if (p.left > screenWidth) p.left = screenWidth - 100;
    p.left = std::max(0, p.left);
    p.height = StoredPlaceValue(dialog, "Height", p.height);
    // Height and width are capped at the screen size and kept non-negative.
    if (p.height > screenHeight) p.height = screenHeight;
    p.height = std::max(0, p.height);
    p.width = StoredPlaceValue(dialog, "Width", p.width);
    if (p.width > screenWidth) p.width = screenWidth;
    p.width = std::max(0, p.width);
    return p;
}

void StorePlace(std::string_view dialog, const DialogPlace& place) {
    const std::string name(dialog);
    // The four keys are "<dialog>.Top", ".Left", ".Height" and ".Width", the same names
    // RestorePlace reads back.
    store::SaveSetting(store::kClientApplication, "Parameters", name + ".Top", std::to_string(place.top));
    store::SaveSetting(store::kClientApplication, "Parameters", name + ".Left", std::to_string(place.left));
    store::SaveSetting(store::kClientApplication, "Parameters", name + ".Height", std::to_string(place.height));
    store::SaveSetting(store::kClientApplication, "Parameters", name + ".Width", std::to_string(place.width));
}

}  // namespace alarmcore
