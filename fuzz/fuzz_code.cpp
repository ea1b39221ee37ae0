// libFuzzer target: the input bytes are the literate source given to druxcode.
#include "code_tool.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz_one_input(code_tool::run_code_tool, "druxcode", fuzz_inputs::source, data, size);
}
