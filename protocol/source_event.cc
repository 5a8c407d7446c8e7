/*
 * Turns a source's object or event packet into a SourceEvent by reading its zero-terminated fields
 * strictly in byte-map order through one SourceFieldReader. The local Fields wrapper reads into
 * optionals, so a field that is missing, empty, or "null" for a number stays unset, and the caller
 * can keep the object's own value. The first four fields are read the same way and then given
 * fixed defaults.
 */
#include "protocol/source_event.h"

#include <type_traits>

#include "platform/text.h"
#include "protocol/source_protocol.h"

namespace protocol {

namespace {

class Fields {
public:
    Fields(const uint8_t* payload, size_t size) : reader_(payload, size) {}

    void Read(SourceEvent::Text& text) {
        std::string_view field;
        // An empty field leaves the optional unset. "null" in any case sets it to an empty view;
        // any other text sets it to a view into the payload.
        if (!reader_.Next(field) || field.empty()) return;
        text = platform::text::EqualsNoCase(field, "null") ? std::string_view() : field;
    }
    template <class Number>
    void Read(std::optional<Number>& number) {
        std::string_view field;
        uint32_t bits = 0;
        constexpr bool isSigned = std::is_signed_v<Number>;
        // The parser returns 32 raw bits. Cast to an unsigned Number they keep a negative text as
        // its two's complement; cast to a signed one they give the clamped int32.
        if (reader_.Next(field) && ParseSourceNumber(field, bits, isSigned)) number = static_cast<Number>(bits);
    }

private:
    SourceFieldReader reader_;
};

}  // namespace

SourceEvent DecodeSourceEvent(const uint8_t* payload, size_t size) {
    Fields f(payload, size);
    SourceEvent e;
    SourceEvent::Signed eventType, forcedState;
    SourceEvent::Unsigned scadaHandle;
    SourceEvent::Text tag;
    f.Read(eventType);
    f.Read(scadaHandle);
    f.Read(tag);
    f.Read(forcedState);
    e.eventType = eventType.value_or(kEventNone);
    e.SCADAHandle = scadaHandle.value_or(0);
    // A tag longer than kSourceTagChars is cut to its first 79 characters; a missing, empty or
    // "null" tag becomes an empty view.
    e.Tag = tag.value_or(std::string_view()).substr(0, kSourceTagChars);
    e.forcedState = forcedState.value_or(-1);
    f.Read(e.Name);
    f.Read(e.Description);
    f.Read(e.Area);
    f.Read(e.Category);
    f.Read(e.Privilege);
    f.Read(e.SmallComment);
    f.Read(e.Help);
    f.Read(e.SumState);
    f.Read(e.InActiveTime);
    f.Read(e.InActiveMillisecond);
    f.Read(e.ActiveTime);
    f.Read(e.ActiveMillisecond);
    f.Read(e.AckedTime);
    f.Read(e.AckedMillisecond);
    f.Read(e.DisabledTime);
    f.Read(e.DisabledMillisecond);
    f.Read(e.DisabledExpireTime);
    for (SourceEvent::Text& custom : e.Custom) f.Read(custom);
    f.Read(e.Paging);
    f.Read(e.PagingGrp);
    f.Read(e.LastAckedBy);
    f.Read(e.LastDisabledBy);
    f.Read(e.LastEnabledBy);
    return e;
}

}  // namespace protocol
