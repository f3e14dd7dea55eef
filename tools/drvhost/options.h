#pragma once
// Command-line options of the host program.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace drvhost {

enum class Duplex { kNone, kLongEdge, kShortEdge };

// The page language of the job: the model's driver data file for it prints it.
enum class Language { kPclXl, kPcl5 };
// The commands: the first argument that is neither an option nor an option's value; none prints the
// sample job.
enum class Command { kPrint, kCaps, kDevMode, kConvert, kCheck, kProperties };

struct Options {
  Command command = Command::kPrint;
  std::vector<std::string> operands;  // arguments after the command (caps: the capability codes)
  std::string state;                  // --state: the platform's state folder, kept across runs
  std::string devmode;                // --devmode: the DEVMODE file to start from
  std::string out;                    // --out: a DEVMODE file the command writes
  bool help = false;
  bool version = false;
  std::string output;             // job file; empty: chosen by the host in the current folder
  std::string paper = "letter";   // a name of PaperNames()
  bool landscape = false;
  int copies = 1;
  Duplex duplex = Duplex::kNone;
  Language language = Language::kPclXl;
  bool engine = false;            // print through the graphics engine and the graphics library
  int pages = 5;                  // pages printed: page k is sample page (k - 1) mod 5
  bool faceUp = false;            // face-up delivery (the sheets come out for a face-up stack)
  bool device = false;            // --device: the device sheet instead of the document sheet
  std::vector<std::string> used;  // the options given, by their long names
};

// The paper names the host accepts, with the driver's paper codes.
struct PaperName {
  const char* name;
  int16_t code;
};
const std::vector<PaperName>& PaperNames();
std::optional<int16_t> PaperCode(const std::string& name);

// Parses argv[1..]; on a bad option answers nothing and sets |error| to a one-line message.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

// The text of --help.
std::string UsageText();

}  // namespace drvhost
