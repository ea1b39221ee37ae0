// Entry point of druxcode, the code tool.
#include "code_tool.h"

int main(int argc, char **argv) { return code_tool::run_code_tool(argc, argv); }
