// Entry point of druxdoc, the documentation tool.
#include "driver.h"

int main(int argc, char **argv) { return doc_tool::run_doc_tool(argc, argv); }
