// What a printed job shows: its sides, its BeginPage attributes, its commands and its header.
#include "jobsheets.h"

#include <sstream>

namespace drvhost {

// breaksBefore is a running count, so a break shows where it differs from the side before: counts
// 0, 0, 1 over pages 1, 3, 2 give " (1) (3) | (2)". A side with no numbered page prints as " ()".
std::string SidesText(const std::vector<Sheet>& sides, bool breaks, bool copies) {
  std::ostringstream out;
  int before = 0;
  for (const Sheet& side : sides) {
    if (breaks && side.breaksBefore != before) out << " |";
    before = side.breaksBefore;
    out << " (";
    bool first = true;
    for (const Placed& p : side.pages) {
      if (p.number == 0) continue;
      out << (first ? "" : ",") << p.number;
      first = false;
    }
    out << ")";
    if (copies && side.copies != 1) out << "x" << side.copies;
  }
  return out.str();
}

// The end character is kept: in "A=1 B=2)", asking for B finds it at 4 and the bracket at 7, which
// gives the four characters "B=2)".
std::string Attribute(const std::string& begin, const std::string& name) {
  const size_t at = begin.find(name + "=");
  return at == std::string::npos ? std::string()
                                 : begin.substr(at, begin.find_first_of(" )", at + name.size() + 1) + 1 - at);
}

// The escape is searched for from the header line on, so one that opens the job ahead of its PJL
// is not taken for the end. The slice includes the ") " and stops before the escape.
drvtest::XLTokens StreamOf(const std::string& job) {
  const size_t start = job.find(") ");
  const size_t end = job.find(kUel, start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) return {};
  return drvtest::XLTokenize(std::vector<uint8_t>(job.begin() + static_cast<std::ptrdiff_t>(start),
                                                  job.begin() + static_cast<std::ptrdiff_t>(end)));
}

std::vector<std::string> Commands(const std::vector<uint8_t>& job, const std::string& op) {
  std::vector<std::string> found;
  for (const drvtest::XLCommand& command : Tokens(job).commands) {
    if (drvtest::XLOperatorName(command.op) == op) found.push_back(command.Text());
  }
  return found;
}

std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Erases name and value up to the closing quote, which stays: "JobAcct4=12" in quotes becomes an
// empty pair. Works on its own copy of the job.
std::string Comparable(std::string job) {
  for (const char* varies : {"JobAcct4=", "JobAcct5="}) {
    for (size_t at = job.find(varies); at != std::string::npos; at = job.find(varies, at + 1)) {
      const size_t end = job.find('"', at);
      if (end == std::string::npos) break;
      job.erase(at, end - at);
    }
  }
  return job;
}

// Takes the first matching line, and quotes around a value remain part of it. With no line end
// after it, the length passed to substr exceeds what is left and the value runs to the end of the
// job.
std::string Pjl(const std::string& job, const std::string& name) {
  const std::string line = "@PJL SET " + name + "=";
  const size_t at = job.find(line);
  if (at == std::string::npos) return "";
  const size_t start = at + line.size();
  return job.substr(start, job.find_first_of("\r\n", start) - start);
}

}  // namespace drvhost
