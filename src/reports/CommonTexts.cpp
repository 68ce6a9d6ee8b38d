/*
 * Builds the messages and names that the reports show, each returned as a string with no line end.
 * Messages about a failed system call end with the reason that Rtl::SysErrorMessage gives for the
 * error code; the others are fixed or filled in from the arguments. The functions keep no state
 * and write nothing themselves, so where a text goes is up to the caller.
 */
#include "reports/CommonTexts.h"

#include "platform/Error.h"
#include "platform/Text.h"

namespace Reports {

std::string CannotOpenText(const std::string &Name, std::int32_t ErrorCode) {
  return "Cannot open " + Name + " - " + Rtl::SysErrorMessage(ErrorCode);
}

std::string MasterFileText(const Masters::TMasterFileError &Error) {
  // A nonzero code is a failure reported by the system, and its reason is shown. Zero leaves the
  // other case, a file that holds fewer characters than Needed.
  if (Error.Error)
    return CannotOpenText(Error.Name, Error.Error);
  // The cast gives %llu the exact type it reads, whatever integer type Needed has on the platform.
  return Rtl::Format("Master file %s is shorter than %llu characters",
                     Error.Name.c_str(),
                     static_cast<unsigned long long>(Error.Needed));
}

std::string ComplaintText(Clutils::TComplaint Complaint,
                          const std::string &Name) {
  using Clutils::TComplaint;
  // With no default label, a compiler that warns about unhandled enumerators can point out a new
  // complaint that has no text here. A value that matches no case ends in the empty string below.
  switch (Complaint) {
  case TComplaint::NoFileName:
    return "File name is not specified";
  case TComplaint::NoCount:
    return "Count is not specified";
  case TComplaint::BadCount:
    return "Invalid count specified";
  case TComplaint::BadKeep:
    return "Invalid keep value specified";
  case TComplaint::BadSeed:
    return "Invalid seed specified";
  case TComplaint::NoMasterName:
    return "Master file name is not specified";
  case TComplaint::SeedAndMaster:
    return "Give either a seed or a master file, not both";
  case TComplaint::BadProgress:
    return "Invalid progress interval specified";
  case TComplaint::BadTimeout:
    return "Invalid timeout specified";
  case TComplaint::BadSize:
    return "Invalid size specified";
  case TComplaint::BadRate:
    return "Invalid rate specified";
  case TComplaint::BadLine:
    return "Invalid line settings specified";
  case TComplaint::NothingToSend:
    return "Give a seed or a master file to send";
  case TComplaint::BadLimit:
    return "Invalid limit specified";
  case TComplaint::BadConfidence:
    return "Invalid confidence specified";
  case TComplaint::BadInject:
    return "Invalid fault injection specified";
  case TComplaint::NoLatencyBasis:
    return "Give -send or -rate to measure latency";
  case TComplaint::BadPrbs:
    return "Invalid PRBS specified";
  case TComplaint::PrbsAndMaster:
    return "Give -prbs or a master, not both";
  case TComplaint::PrbsNoDump:
    return "-dump and -diagnose do not apply to -prbs";
  case TComplaint::NoMetricsName:
    return "Metrics file name is not specified";
  case TComplaint::BadName:
    return "Invalid name specified";
  case TComplaint::WritesInput:
    // This message and the next two are the ones that use Name, so a caller that may pass these
    // complaints must supply it; the default leaves a gap in the sentence.
    return "Cannot write " + Name + " - it is the input";
  case TComplaint::WritesMaster:
    return "Cannot write " + Name + " - it is the master file";
  case TComplaint::WritesOutput:
    return "Cannot write " + Name + " - it is the output";
  case TComplaint::None:
    break;
  }
  return "";
}

std::string WriteFailedText(std::uint64_t After, std::int32_t ErrorCode) {
  // The string from SysErrorMessage is a temporary that lives until the end of the full
  // expression, so its c_str stays valid while Format reads it.
  return Rtl::Format("Failed to write output after %llu characters - %s",
                     static_cast<unsigned long long>(After),
                     Rtl::SysErrorMessage(ErrorCode).c_str());
}

std::string EventsLostText(std::int32_t ErrorCode) {
  return "Failed to write events - " + Rtl::SysErrorMessage(ErrorCode);
}

std::string CannotSetLineText(const std::string &Name, std::int32_t ErrorCode) {
  return "Cannot set line " + Name + " - " + Rtl::SysErrorMessage(ErrorCode);
}

std::string LineSpecText(const Rtl::TLineSettings &Line) {
  // Indexed by the numeric value of Flow, so the words must stand in the order of the enumerators.
  // A new enumerator without a word here would read past the end.
  constexpr const char *Flows[] = {"none", "rtscts", "xonxoff"};
  // The parity letter is picked by number in the same way, 0 giving N and 2 giving O. Baud 9600, 7
  // data bits, parity value 1, 2 stop bits and flow value 1 give 9600,7E2,rtscts.
  return Rtl::Format("%lu,%d%c%d,%s", static_cast<unsigned long>(Line.Baud),
                     Line.DataBits, "NEOMS"[static_cast<int>(Line.Parity)],
                     Line.StopBits, Flows[static_cast<int>(Line.Flow)]);
}

std::string StandardInputName() { return "standard input"; }

std::string StandardOutputName() { return "standard output"; }

std::string CannotWriteMetricsText(const std::string &Name,
                                   std::int32_t ErrorCode) {
  return "Cannot write metrics " + Name + " - " +
         Rtl::SysErrorMessage(ErrorCode);
}

} // namespace Reports
