/*
 * Passes the command line to Seqgen::Run and returns its result.
 */
#include "seqgen/Seqgen.h"

int main(int Argc, char **Argv) { return Seqgen::Run(Argc, Argv); }
