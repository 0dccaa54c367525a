// graypng's options, one row each: its name, the commands that take it, its part of their usage
// and how it takes its value into the command line. command_line.cpp prints the usage from the
// rows and takes each word of a run by them.
#pragma once

#include <span>
#include <string>

#include "command_line.hpp"

// Takes the value of a row's option (argument: where the value stands in the run's word): empty,
// or why it cannot be taken.
using Take = std::string (*)(CommandLine& line, const std::string& value, const char* argument);

struct OptionRow {
    const char* name;
    const char* commands;  // the commands that take it, each name followed by a space; "*" every one
    const char* usage;     // its part of their usage lines; empty where another row's part shows it
    bool valued;           // written NAME=VALUE, else NAME alone
    Take take;
};

// Every option, in the order their usage shows them.
std::span<const OptionRow> option_rows();

// Whether the command takes the option.
bool takes(const OptionRow& row, const Command& command);

// The option a command must be given, shown first and without its brackets (sheet's --frame), or
// null.
const char* required_option(const Command& command);

// The whole number from low to high that text is, or -1; and the rule it is told by.
long whole_number(const std::string& text, long low, long high);
std::string whole_number_rule(long low, long high);
