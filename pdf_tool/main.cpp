// Entry point of druxpdf, the PDF writer.
#include "driver.h"
#include "file_replacement.h"

int main(int argc, char **argv) {
  // An interrupted run leaves no temporary output behind.
  remove_temporaries_on_signals();
  return pdf_tool::run_pdf_tool(argc, argv);
}
