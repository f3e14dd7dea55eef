#include "options.h"

#include <charconv>

namespace drvhost {

const std::vector<PaperName>& PaperNames() {
  // The driver's paper codes of the sizes the sample job is worth printing on.
  static const std::vector<PaperName> names = {
      {"letter", 1}, {"legal", 6}, {"executive", 17}, {"a4", 23}, {"a5", 27}, {"b5-jis", 40},
  };
  return names;
}

std::optional<int16_t> PaperCode(const std::string& name) {
  for (const auto& paper : PaperNames()) {
    if (name == paper.name) return paper.code;
  }
  return std::nullopt;
}

namespace {

bool ParseCount(const std::string& text, int* value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || parsed < 1 || parsed > 999) return false;
  *value = parsed;
  return true;
}

}  // namespace

// The options each command takes (help and version go with every command).
bool CommandTakes(Command command, const std::string& option) {
  if (option == "--state") return true;
  switch (command) {
    case Command::kPrint:
      return option == "--output" || option == "--paper" || option == "--orientation" || option == "--copies" ||
             option == "--duplex" || option == "--language" || option == "--pages" || option == "--face-up" ||
             option == "--engine";
    case Command::kCaps:
      return option == "--devmode";
  }
  return false;
}

const char* CommandName(Command command) { return command == Command::kCaps ? "caps" : "print"; }

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  bool haveCommand = false;
  std::vector<std::string> used;  // the options given, by their long names
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.empty() || arg[0] != '-') {
      if (haveCommand) {
        options.operands.push_back(arg);
        continue;
      }
      if (arg == "caps") {
        options.command = Command::kCaps;
      } else {
        *error = "unknown command '" + arg + "' (try --help)";
        return std::nullopt;
      }
      haveCommand = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
    }
    auto take_value = [&]() -> std::optional<std::string> {
      if (value) return value;
      if (i + 1 < args.size()) return args[++i];
      *error = "option " + name + " needs a value (try --help)";
      return std::nullopt;
    };
    if (name == "--help" || name == "-h") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--engine") {
      options.engine = true;
      used.push_back(name);
    } else if (name == "--state" || name == "--devmode" || name == "--out") {
      auto v = take_value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "option " + name + " needs a file or folder name";
        return std::nullopt;
      }
      (name == "--state" ? options.state : name == "--devmode" ? options.devmode : options.out) = *v;
      used.push_back(name);
    } else if (name == "--output" || name == "-o") {
      used.push_back("--output");
      auto v = take_value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "option --output needs a file name";
        return std::nullopt;
      }
      options.output = *v;
    } else if (name == "--paper") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!PaperCode(*v)) {
        *error = "unknown paper size '" + *v + "' (try --help)";
        return std::nullopt;
      }
      options.paper = *v;
    } else if (name == "--orientation") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v == "portrait") {
        options.landscape = false;
      } else if (*v == "landscape") {
        options.landscape = true;
      } else {
        *error = "orientation must be portrait or landscape, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--copies") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!ParseCount(*v, &options.copies)) {
        *error = "copies must be a number from 1 to 999, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--duplex") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v == "none") {
        options.duplex = Duplex::kNone;
      } else if (*v == "long") {
        options.duplex = Duplex::kLongEdge;
      } else if (*v == "short") {
        options.duplex = Duplex::kShortEdge;
      } else {
        *error = "duplex must be none, long or short, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--language") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v == "pclxl") {
        options.language = Language::kPclXl;
      } else if (*v == "pcl5") {
        options.language = Language::kPcl5;
      } else if (*v == "ps") {
        options.language = Language::kPostScript;
      } else {
        *error = "language must be pclxl, pcl5 or ps, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--pages") {
      used.push_back(name);
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!ParseCount(*v, &options.pages)) {
        *error = "pages must be a number from 1 to 999, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--face-up") {
      if (value) {
        *error = "option --face-up takes no value";
        return std::nullopt;
      }
      options.faceUp = true;
      used.push_back(name);
    } else {
      *error = "unknown option '" + arg + "' (try --help)";
      return std::nullopt;
    }
  }
  for (const std::string& option : used) {
    if (!CommandTakes(options.command, option)) {
      *error = "the " + std::string(CommandName(options.command)) + " command takes no option " + option +
               " (try --help)";
      return std::nullopt;
    }
  }
  if (options.command == Command::kPrint && !options.operands.empty()) {
    *error = "unexpected argument '" + options.operands.front() + "' (try --help)";
    return std::nullopt;
  }
  return options;
}

std::string UsageText() {
  std::string text =
      "usage: drvhost [COMMAND] [OPTIONS]\n"
      "  Without a command: prints the built-in sample document on a Trevan 5150dtn through the driver and\n"
      "  writes the job (PJL header, PCL XL pages, PJL trailer) to a file.\n"
      "  caps [CODE ...]: loads the user-interface library and prints its device capabilities (every code,\n"
      "  or the codes named, as numbers or names such as DC_PAPERS or papers).\n"
      "\n"
      "options (an option a command does not take is refused):\n"
      "  --state DIR                keep the platform's state (registry, spooler) in DIR across runs\n"
      "  --devmode FILE             caps: the DEVMODE to start from\n"
      "  -o, --output FILE          job file (default: drvhost-job.pxl in the current folder, drvhost-job.pcl\n"
      "                             with --language pcl5, drvhost-job.ps with --language ps)\n"
      "  --paper NAME               paper size:";
  for (const auto& paper : PaperNames()) {
    text += ' ';
    text += paper.name;
  }
  text +=
      " (default: letter)\n"
      "  --orientation portrait|landscape   (default: portrait)\n"
      "  --copies N                 copies, 1 to 999 (default: 1)\n"
      "  --duplex none|long|short   two-sided printing, bound on the long or the short edge\n"
      "  --language pclxl|pcl5|ps   page language: the printer model for PCL XL, PCL 5e or PostScript\n"
      "                             (default: pclxl)\n"
      "  --engine                   print through the graphics engine and the graphics library (the pages\n"
      "                             are blank until the library draws)\n"
      "  --pages N                  pages, 1 to 999 (default: 5): page k is sample page (k - 1) mod 5, and\n"
      "                             every page carries its number as rows of black squares at its top\n"
      "  --face-up                  face-up delivery: the sheets come out last first\n"
      "  --version                  the driver version\n"
      "  -h, --help                 this text\n";
  return text;
}

}  // namespace drvhost
