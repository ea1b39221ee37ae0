// The druxhtml program: command line, files and messages around the
// converter.
#pragma once

namespace html_tool {

// Runs the program as main would and returns the exit status.
int run_html_tool(int argc, char **argv);

}  // namespace html_tool
