/*
 * Matches a whole text against a pattern of literals, "?" and "*" in one pass from the left. The
 * pattern is first cut into at most kMaxTokens tokens in a fixed array, where a "*" carries the
 * literal after it up to the next wildcard. Each token then eats a prefix of the remaining text,
 * and the match holds only if nothing remains.
 */
#include "client/core/wildcard.h"

#include <array>

namespace alarmcore {

namespace {

constexpr size_t kMaxTokens = 31;

enum class TokenKind { Literal, Skip, Star };

struct Token {
    TokenKind kind = TokenKind::Literal;
    std::string_view literal;  // Literal and Star
    size_t length = 0;         // Skip: how many characters
};

size_t NextWildcard(std::string_view pattern, size_t from) {
    return pattern.find_first_of("*?", from);
}

}  // namespace

bool WildcardMatch(std::string_view text, std::string_view pattern) {
    if (pattern == "*") return true;
    // An empty text fails every pattern but "*", including the empty pattern.
    if (text.empty()) return false;

    std::array<Token, kMaxTokens> tokens;
    size_t count = 0;
    size_t at = 0;
    while (at < pattern.size() && count < kMaxTokens) {
        Token& t = tokens[count++];
        if (pattern[at] == '*') {
            t.kind = TokenKind::Star;
            // For "*AB?" at 0 the next wildcard is at 3, so the literal is "AB" and the walk
            // resumes at the "?"; for "**" the first literal is empty.
            size_t next = NextWildcard(pattern, at + 1);
            size_t end = next == std::string_view::npos ? pattern.size() : next;
            t.literal = pattern.substr(at + 1, end - at - 1);
            at = end;
        } else if (pattern[at] == '?') {
            t.kind = TokenKind::Skip;
            size_t end = pattern.find_first_not_of('?', at);
            if (end == std::string_view::npos) end = pattern.size();
            t.length = end - at;
            at = end;
        } else {
            t.kind = TokenKind::Literal;
            size_t next = NextWildcard(pattern, at);
            size_t end = next == std::string_view::npos ? pattern.size() : next;
            t.literal = pattern.substr(at, end - at);
            at = end;
        }
    }

    std::string_view rest = text;
    for (size_t i = 0; i < count; ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
            case TokenKind::Literal:
                // A rest shorter than the literal gives a shorter substring, which compares
                // unequal.
                if (rest.substr(0, t.literal.size()) != t.literal) return false;
                rest.remove_prefix(t.literal.size());
                break;
            case TokenKind::Skip:
                if (rest.size() < t.length) return false;
                rest.remove_prefix(t.length);
                break;
            case TokenKind::Star:
                if (!t.literal.empty()) {
                    // Only the first occurrence is taken: "XABYAB" with "*AB" leaves "YAB" and
                    // fails.
                    size_t found = rest.find(t.literal);
                    if (found == std::string_view::npos) return false;
                    rest.remove_prefix(found + t.literal.size());
                } else if (i + 1 == count) {
                    rest = {};
                }
                break;
        }
    }
    return rest.empty();
}

}  // namespace alarmcore
