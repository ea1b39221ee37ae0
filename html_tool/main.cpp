// Entry point of druxhtml, the web-page writer.
#include "driver.h"

int main(int argc, char **argv) { return html_tool::run_html_tool(argc, argv); }
