// The records as data for machines, chosen by DRUXDIAGNOSTICS (located
// form only):
//   unset or empty  the terminal printer alone
//   json            one JSON object per record and line on standard output,
//                   in place of the terminal printer's form
//   json:FILE       the same lines written to FILE; the terminal keeps its form
//   sarif:FILE      a SARIF 2.1.0 log written to FILE at the end of the run
// Nothing is written while the terminal is silenced (a program that runs the
// tools in its own process).
#pragma once

#include <string>

#include "diagnostics.h"

// Sets the consumers up for a run; returns the value when it is none of
// these forms (nothing is set up then), else nullptr.
const char *choose_machine_diagnostics(const char *setting);

// One record as a JSON object on one line, without the line's end.
std::string diagnostic_json(const diagnostic_record &record);
