// Entry point of druxcode, the code tool.
#include "code_tool.h"
#include "file_replacement.h"

int main(int argc, char **argv) {
  // An interrupted run leaves no temporary output behind.
  remove_temporaries_on_signals();
  return code_tool::run_code_tool(argc, argv);
}
