#pragma once

// kpcompose --help and --version: printed on standard output; the process then ends
// with the returned code (0).
int PrintHelpOrVersion(const char* option);
