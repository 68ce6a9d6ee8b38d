/*
 * Hands the command line to Seqchk::Run and exits with its result.
 */
#include "main/Seqchk.h"

int main(int Argc, char **Argv) { return Seqchk::Run(Argc, Argv); }
