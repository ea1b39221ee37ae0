// Entry point of druxdoc, the documentation tool.
#include "driver.h"
#include "file_replacement.h"

int main(int argc, char **argv) {
  // An interrupted run leaves no temporary output behind.
  remove_temporaries_on_signals();
  return doc_tool::run_doc_tool(argc, argv);
}
