#pragma once
// Splitting a Windows command line into arguments by the rules Windows
// programs use: blanks (space, tab) separate; double quotes group; 2n
// backslashes before a quote give n backslashes and the quote acts; 2n+1
// backslashes give n backslashes and a literal quote; "" inside a quoted part
// gives a literal quote; backslashes elsewhere are literal.
// The program name (first item) follows its own simpler rule: it runs to the
// next quote when it starts with one, else to the first blank; backslashes are
// never special in it.
#include <string>
#include <vector>

std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The arguments after the program name.
std::vector<std::string> CommandLineArguments(const std::string& commandLine);
