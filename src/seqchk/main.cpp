/*
 * Hands the command line to Run, whose result becomes the exit status.
 */
#include "seqchk/Seqchk.h"

int main(int Argc, char **Argv) { return Seqchk::Run(Argc, Argv); }
