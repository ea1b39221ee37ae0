// The druxpdf program: command line, files and messages around the
// typesetting and the PDF writer.
#pragma once

namespace pdf_tool {

// Runs the program as main would and returns the exit status.
int run_pdf_tool(int argc, char **argv);

}  // namespace pdf_tool
