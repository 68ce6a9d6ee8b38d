// What can be wrong with a command line, for either program. Each program
// looks at its own of these, in its own order; their texts are the
// reports' (reports/CommonTexts.h), spelled once for both.
#ifndef SEQCHK_SWITCHES_COMPLAINT_H
#define SEQCHK_SWITCHES_COMPLAINT_H

namespace Clutils {

enum class TComplaint {
  None,
  NoFileName,    // -file with no name
  NoCount,       // -count missing, or with no value
  BadCount,      // -count not an integer of 1 or more (more when numbered)
  BadKeep,       // -keep not a count of 0 or more
  BadSeed,       // -seed not a whole number of 0 or more
  NoMasterName,  // -master with no name
  SeedAndMaster, // both -seed and -master
  BadProgress,   // -progress not a whole number of seconds
  BadTimeout,    // -timeout not a whole number of seconds
  BadSize,       // -size not a size, or smaller than the run needs
  BadRate,       // -rate not a size of 1 or more
  BadLine,       // -line not BAUD[,FRAME][,FLOW]
  NothingToSend, // -send with no master known in advance
  BadLimit,      // -limit not a list of limits the run can judge, or -stop
                 // without it
  BadConfidence, // -confidence not a percentage from 50 up to below 100
  BadInject,     // seqgen's -inject not a list of faults
  // -latency with neither -send nor -rate
  NoLatencyBasis,
  BadPrbs,       // -prbs not a name of the table
  PrbsAndMaster, // -prbs with -count, -seed, -master or -numbered
  PrbsNoDump,    // -prbs with -dump or -diagnose
  NoMetricsName, // -metrics with no file name
  BadName,       // -name not 1 to 64 letters, digits and _ - . : /
  // A switch would write a file that the run reads or writes otherwise;
  // these name that file.
  WritesInput,  // the input, by -file or as standard input
  WritesMaster, // the master file of -master
  WritesOutput  // seqgen's output, by -file or as standard output
};

} // namespace Clutils

#endif
