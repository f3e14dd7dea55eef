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

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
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
    } else if (name == "--output" || name == "-o") {
      auto v = take_value();
      if (!v) return std::nullopt;
      if (v->empty()) {
        *error = "option --output needs a file name";
        return std::nullopt;
      }
      options.output = *v;
    } else if (name == "--paper") {
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!PaperCode(*v)) {
        *error = "unknown paper size '" + *v + "' (try --help)";
        return std::nullopt;
      }
      options.paper = *v;
    } else if (name == "--orientation") {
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
      auto v = take_value();
      if (!v) return std::nullopt;
      if (!ParseCount(*v, &options.copies)) {
        *error = "copies must be a number from 1 to 999, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--duplex") {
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
      auto v = take_value();
      if (!v) return std::nullopt;
      if (*v == "pclxl") {
        options.language = Language::kPclXl;
      } else if (*v == "pcl5") {
        options.language = Language::kPcl5;
      } else {
        *error = "language must be pclxl or pcl5, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (name == "--pages") {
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
    } else {
      *error = "unknown option '" + arg + "' (try --help)";
      return std::nullopt;
    }
  }
  return options;
}

std::string UsageText() {
  std::string text =
      "usage: drvhost [options]\n"
      "  Prints the built-in sample document on a Trevan 5150dtn through the driver and writes the job\n"
      "  (PJL header, PCL XL pages, PJL trailer) to a file.\n"
      "\n"
      "options:\n"
      "  -o, --output FILE          job file (default: drvhost-job.pxl in the current folder, drvhost-job.pcl\n"
      "                             with --language pcl5)\n"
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
      "  --language pclxl|pcl5      page language: the printer model for PCL XL or for PCL 5e (default: pclxl)\n"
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
