// printf into a string, and outside text made fit to show, for the texts
// both ends of the agent connection write without the toolkit (messages,
// reports, log lines).
#pragma once

#include <cstddef>
#include <string>

namespace kxproto {

// The text format makes of the arguments, of whatever length it takes.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The length of the UTF-8 character at text[i] with its code point in cp;
// 0 when none starts there (a stray byte, an overlong form, a surrogate, a
// character cut short).
size_t Utf8Char(const std::string& text, size_t i, char32_t& cp);

// Whether the character beyond ASCII is one a terminal or a viewer acts on
// in a line: a C1 control (U+0080 to U+009F), a mark, embedding, override
// or isolate that reorders the line's text (U+061C, U+200E, U+200F, U+202A
// to U+202E, U+2066 to U+2069), or a line or paragraph separator (U+2028,
// U+2029).
bool IsLineControl(char32_t cp);

// Text from outside (a database's message, what a peer sent, a name from
// the test file or the machine) as part of one line of a screen or a file:
// each control character but tab is written as an escape - \n, \r, \xNN
// for the rest of C0 and DEL, \uNNNN for a character IsLineControl names -
// and so is each byte that is no part of a UTF-8 character (\xNN);
// everything else stays as it is. Backslashes stay too, so that what is
// shown once shows the same again. Its cost is linear in the text's length.
std::string Shown(const std::string& text);

// Text from outside of several lines (LF or CR LF end a line), each shown
// as Shown does, its lines kept, every one after the first behind prefix:
// no line of the text begins a line of the output. A line end that ends
// the text is left out (the writer ends the line).
std::string ShownLines(const std::string& text, const std::string& prefix);

}  // namespace kxproto
