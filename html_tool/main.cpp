// Entry point of druxhtml, the web-page writer.
#include "driver.h"
#include "file_replacement.h"

int main(int argc, char **argv) {
  // An interrupted run leaves no temporary output behind.
  remove_temporaries_on_signals();
  return html_tool::run_html_tool(argc, argv);
}
