/*
 * Implements the operator filter. It finds a key's 1-based position in the fixed key list, reads
 * and writes "<field>=<expression>" definitions, and turns an expression into upper-cased prefix
 * patterns that Passes tests a text against. OperatorFilterSource wraps another row source. Its
 * Facts converts the 1-based field to a key and gets the text to test from FilterCellText, which
 * builds state, acknowledged-by and repeat texts from the row facts and fetches any other column
 * through the wrapped source's FieldText. The filter is read by reference, so a later Set changes
 * what the next Facts call decides.
 */
#include "client/core/operator_filter.h"

#include "client/core/field_keys.h"
#include "client/core/settings_text.h"
#include "client/core/wildcard.h"
#include "platform/text.h"

namespace alarmcore {

int FilterFieldPosition(std::string_view key, bool ignoreCase) {
    for (int i = 0; i < kFieldKeyCount; ++i) {
        std::string_view name = kFieldKeyNames[static_cast<size_t>(i)];
        // The position returned is i + 1, so the first key gives 1, and 0 stays free to mean "not
        // found".
        if (ignoreCase ? platform::text::EqualsNoCase(key, name) : key == name) return i + 1;
    }
    return 0;
}

FilterDefinition ParseFilterDefinition(std::string_view definition) {
    FilterDefinition d;
    size_t eq = definition.find('=');
    // When there is no "=", substr(0, npos) is the whole definition, so "7" gives field 7 and an
    // empty expression. A leading non-number such as "Tag" gives 0.
    d.field = platform::text::LeadingInt(definition.substr(0, eq));
    if (eq != std::string_view::npos) {
        std::string_view rest = definition.substr(eq + 1);
        // Only the text between the first and second "=" is kept, so "10=1=ignored" gives "1".
        d.expression = std::string(TrimBlanks(rest.substr(0, rest.find('='))));
    }
    return d;
}

std::string MakeFilterDefinition(int field, std::string_view expression) {
    return std::to_string(field) + "=" + std::string(expression);
}

std::string NormalisedExpression(std::string_view expression) {
    // A box that is empty or only blanks becomes "*", which matches everything. Any other text is
    // returned untrimmed, because Set trims each item itself.
    return TrimBlanks(expression).empty() ? std::string("*") : std::string(expression);
}

void OperatorFilter::Set(bool active, int field, std::string_view expression) {
    active_ = active;
    field_ = field;
    // The patterns are rebuilt from scratch on every Set, so no pattern from an earlier expression
    // survives.
    patterns_.clear();
    const std::string normalised = NormalisedExpression(expression);
    std::string_view rest = normalised;
    for (;;) {
        size_t comma = rest.find(',');
        std::string item = platform::text::UpperAnsi(TrimBlanks(rest.substr(0, comma)));
        // An expression such as ",A" is not blank and so stays as it is, but its first item is
        // empty. That leaves no patterns, and Passes then lets nothing through.
        if (item.empty()) break;  // items after an empty one are never looked at
        // This turns "A?C" into "A?C*", so "ABCD" matches as a prefix.
        if (item.back() != '*') item += '*';
        patterns_.push_back(std::move(item));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

bool OperatorFilter::Passes(std::string_view cellText) const {
    if (field_ <= 0) return false;
    // The patterns were upper-cased in Set, so upper-casing the cell text makes the comparison
    // ignore case.
    const std::string text = platform::text::UpperAnsi(cellText);
    for (const std::string& p : patterns_)
        if (WildcardMatch(text, p)) return true;
    return false;
}

std::string FilterCellText(const RowFacts& facts, int key, const FieldTextFn& fieldText) {
    switch (key) {
        // The state and repeat count are written as plain numbers, without the padding the list
        // uses. The acknowledged-by text depends on the display state, so an unacknowledged row
        // tests as empty even when it has a last acknowledger.
        case Field_StateIcon: return std::to_string(DisplayState(facts));
        case Field_AckedBy: return AckedByText(DisplayState(facts), facts.lastAckedBy);
        case Field_Repeated: return std::to_string(facts.repeated);
        // A key outside 0 to kFieldKeyCount - 1, or a missing callback, gives an empty text.
        default: return key >= 0 && key < kFieldKeyCount && fieldText ? fieldText(key) : std::string();
    }
}

RowFacts OperatorFilterSource::Facts(int32_t alarmPosition) {
    RowFacts f = rows_.Facts(alarmPosition);
    // While the filter is inactive, passesOperatorFilter is left exactly as the wrapped source set
    // it.
    if (filter_.Active()) {
        // A field of 0 gives key -1, and the check below then fails the row.
        const int key = filter_.Field() - 1;
        f.passesOperatorFilter =
            key >= 0 && filter_.Passes(FilterCellText(f, key, [&](int k) { return rows_.FieldText(alarmPosition, k); }));
    }
    return f;
}

}  // namespace alarmcore
