#include "shell/shell.h"

int main(int argc, char** argv) { return host::run_program(argc, argv); }
