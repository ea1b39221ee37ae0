// libFuzzer target: the input bytes are the literate source given to druxdoc.
#include "driver.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz_one_input(doc_tool::run_doc_tool, "druxdoc", fuzz_inputs::source, data, size);
}
