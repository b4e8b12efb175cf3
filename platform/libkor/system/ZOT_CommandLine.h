// ZOT_CommandLine: splits a command line into program and arguments by the usual quoting rules,
// without any shell meaning, and quotes arguments back into a line.
//
// Rules: blanks (space, tab, CR, LF) separate words outside quotes. Single and double quotes group as
// a shell user expects. A single quote starts a part that runs to the next single quote, where every
// byte is literal (blanks, backslashes, double quotes); a single quote with no other after it is an
// ordinary character ("don't" stays one word). A double quote starts or ends a quoted part; inside one,
// blanks and single quotes belong to the word and "" is a literal quote. Backslashes are literal except
// before a double quote, or before a single quote outside quotes: 2n backslashes and a quote give n
// backslashes and the quote acts as above; 2n+1 backslashes and a quote give n backslashes and a
// literal quote. "" or '' alone is an empty argument. A double quote left open ends with the line.
// Nothing else is special: $, ;, |, &, <, >, * and ~ are ordinary characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> ZOT_SplitCommandLine(std::string_view line);
// The first quote that the rules above leave without a partner (a lone single quote, a double quote
// left open), named with its place; "" when every quote pairs. Such a line is never run: its words
// are not what its writer meant ("prog don't 'a b'" would give "dont a" and "b'").
std::string ZOT_FindUnpairedQuote(std::string_view line);

// Quotes one argument so that ZOT_SplitCommandLine gives it back unchanged.
std::string ZOT_QuoteArgument(std::string_view argument);
// Joins arguments into a line that splits back into them.
std::string ZOT_JoinCommandLine(const std::vector<std::string>& arguments);
