// %-expansion of command text: %1..%99 (script arguments), %{...} (integer expressions),
// %name(...) (the %-functions) and %% (one percent sign).
#pragma once

#include <cstddef>
#include <string>

// Expand the %-sequence at `pos` (which must be on a '%') in place. Status 0: the sequence
// is replaced by its expansion, which is also in `result`, and pos is on its first
// character. Otherwise -1 (text unchanged), 27 (Cancel in the missing-argument box or an
// abort from a nested reader), 18 (an error that must stop the reading, its message
// printed: %{ without its closing brace, a number outside the integer range in %{...},
// expansions nested past the limit), or a
// %-function's failure status.
int expandpercent(std::string& result, std::string& text, std::size_t& pos);
// Evaluate an integer expression from pos up to and including the ')' or '}' ending it:
// 0 with the value's decimal text in `result`, -1 on failure, 27 when aborted, or
// intOutOfRange when an operand or a result lies outside the integer range (said by the
// caller, who knows the whole expression).
constexpr int intOutOfRange = -2;
int intexpression(std::string& result, std::string& text, std::size_t& pos);
// Read and drop tokens until end of line or of text (or an abort); returns the last class.
int textskipline(std::string& text, std::size_t& pos);
// Remove the one character at pos.
void texterase(std::string& text, std::size_t& pos);

// out = a op b for op '+', '-', '*' or '/' (any other character) on 32-bit integers;
// false when the result lies outside their range (2147483647 + 1, the least value divided
// by -1). Division truncates toward zero; a zero divisor gives 0.
bool intarith(char op, int a, int b, int& out);
