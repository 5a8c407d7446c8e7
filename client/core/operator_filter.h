// The operator filter: one column of the alarm list (the filter field, 1-based in the 30
// column keys) and a comma list of wildcard patterns (the expression), switched on and off
// as a whole. Each item, upper-cased and trimmed, gets a "*" appended unless it ends in one,
// so "O0902" finds every text that begins with O0902; an empty item ends the list.
//
// Also the filter definition "<field>=<expression>" under which filters are stored (in
// LocalFilters.ini and on the server), and the row source that tells the alarm list which
// rows pass.
//
// Not thread-safe: the control's user-interface thread owns it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "client/core/list_row_source.h"

namespace alarmcore {

// The filter field list is the 30 column keys in their fixed order: position p (from 1)
// is column key p - 1. 0 when the key is none of them; letter case counts only when asked.
int FilterFieldPosition(std::string_view key, bool ignoreCase);

struct FilterDefinition {
    int field = 0;           // the decimal number before the first "="; 0 when none
    std::string expression;  // between the first and the second "=", trimmed
};
FilterDefinition ParseFilterDefinition(std::string_view definition);
// The expression exactly as typed (not trimmed).
std::string MakeFilterDefinition(int field, std::string_view expression);

// The expression box as the filter test reads it: blank becomes "*".
std::string NormalisedExpression(std::string_view expression);

class OperatorFilter {
public:
    // Compiles the expression once, so testing a row costs no splitting.
    void Set(bool active, int field, std::string_view expression);
    bool Active() const { return active_; }
    int Field() const { return field_; }
    // The filter test of one cell text (as the filter sees it, see FilterCellText). With
    // a field of 0 or less nothing passes.
    bool Passes(std::string_view cellText) const;

private:
    bool active_ = false;
    int field_ = 0;
    std::vector<std::string> patterns_;  // upper-cased, each ending in "*"
};

// The text the filter tests for column key k: the cell's text as the list shows it, but a
// number column's text without the padding that aligns it ("    7" is tested as "7").
std::string FilterCellText(const RowFacts& facts, int key, const FieldTextFn& fieldText);

// The alarm list's rows through the operator filter: the facts of the wrapped source, with
// passesOperatorFilter set while the filter is active.
class OperatorFilterSource : public ListRowSource {
public:
    OperatorFilterSource(ListRowSource& rows, const OperatorFilter& filter) : rows_(rows), filter_(filter) {}
    RowFacts Facts(int32_t alarmPosition) override;
    std::string FieldText(int32_t alarmPosition, int key) override { return rows_.FieldText(alarmPosition, key); }

private:
    ListRowSource& rows_;
    const OperatorFilter& filter_;
};

}  // namespace alarmcore
