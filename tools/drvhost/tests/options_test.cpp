/*
 * Turns lists of command-line words into options through ParseOptions and checks the values read,
 * the refusals and the help text against each other. A parse that succeeds gives a result holding
 * the values; a refused one gives an empty result and leaves its reason in the error string. The
 * early tests fix the spellings, the stored numbers and the defaults, group by group. The later
 * ones use the help as data: ListedOptions cuts it into entries with the aid of ShownValue, Names
 * reads which commands an entry claims, and both are compared with what ParseOptions does for
 * those commands.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace drvhost {
namespace {

TEST(HostOptions, DefaultsWithoutArguments) {
  std::string error;
  auto options = ParseOptions({}, &error);
  // ASSERT rather than EXPECT: it ends the test here, so the lines below never dereference an
  // empty result.
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->help);
  EXPECT_EQ(options->paper, "letter");
  EXPECT_FALSE(options->landscape);
  EXPECT_EQ(options->copies, 1);
  EXPECT_EQ(options->duplex, Duplex::kNone);
  EXPECT_TRUE(options->output.empty());
  EXPECT_EQ(options->pages, 6);
  EXPECT_FALSE(options->faceUp);
}

TEST(HostOptions, ValuesInBothSpellings) {
  std::string error;
  // The list mixes "--name=value" in one word with "--name" followed by its value in the next, and
  // ends with a flag that takes no value.
  auto options = ParseOptions({"--output=job.pxl", "--paper", "a4", "--orientation=landscape", "--copies",
                               "3", "--duplex=short", "--pages=7", "--face-up"},
                              &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->output, "job.pxl");
  EXPECT_EQ(options->paper, "a4");
  // The result is dereferenced unchecked, so "a4" has to stay a name that PaperCode knows.
  EXPECT_EQ(*PaperCode(options->paper), 23);
  EXPECT_TRUE(options->landscape);
  EXPECT_EQ(options->copies, 3);
  EXPECT_EQ(options->duplex, Duplex::kShortEdge);
  EXPECT_EQ(options->pages, 7);
  EXPECT_TRUE(options->faceUp);
}

TEST(HostOptions, BadOptionsGiveAMessage) {
  // The rows cover an unknown option, a word that is no choice, numbers below and above the range
  // (0 and 1000), a number with trailing letters (12x), a value left out, an empty value after
  // "=", a word that is no command, and a value given to a flag.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"}, {"--paper", "tabloid"}, {"--copies", "0"}, {"--copies", "12x"}, {"--copies=1000"},
      {"--orientation", "sideways"}, {"--duplex", "both"}, {"--output"}, {"--output="}, {"stray"},
      {"--pages", "0"}, {"--pages=1000"}, {"--pages"}, {"--face-up=yes"},
  };
  for (const auto& args : bad) {
    // A new string for each row, so that the message of an earlier refusal cannot satisfy the
    // check on this one.
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(HostOptions, TheCommandIsTheFirstArgumentThatIsNoOptionOrValue) {
  std::string error;
  // "s" is used up as the value of --state, so "caps" is the first free word and becomes the
  // command; the free words after it, "papers" and "DC_BINS", become its operands in the order
  // given.
  auto before = ParseOptions({"--state", "s", "caps", "papers", "DC_BINS"}, &error);
  // The same words with the option behind the command: --state may stand between the command and
  // its operands without ending up among them.
  auto after = ParseOptions({"caps", "--state", "s", "papers", "DC_BINS"}, &error);
  ASSERT_TRUE(before) << error;
  ASSERT_TRUE(after) << error;
  // Pointers to the two contained values let one body check both results; they stay valid because
  // both optionals outlive the loop.
  for (const auto* options : {&*before, &*after}) {
    EXPECT_EQ(options->command, Command::kCaps);
    EXPECT_EQ(options->state, "s");
    EXPECT_EQ(options->operands, (std::vector<std::string>{"papers", "DC_BINS"}));
  }
  // An option's value is no command.
  auto print = ParseOptions({"-o", "caps", "--state=s"}, &error);
  ASSERT_TRUE(print) << error;
  // "caps" went to -o, so no free word is left, and a command line that names no command means
  // printing.
  EXPECT_EQ(print->command, Command::kPrint);
  EXPECT_EQ(print->output, "caps");
}

TEST(HostOptions, AnOptionTheCommandDoesNotTakeIsRefused) {
  // An option is judged against the command wherever the command stands: "--paper=a4" before
  // "caps" is refused just as "--copies" after it is. "--out" alone is refused because the command
  // is then print, which does not take it. The last row fails for another reason: caps takes
  // --state, but its value is absent.
  const std::vector<std::vector<std::string>> refused = {
      {"caps", "--copies", "2"}, {"--paper=a4", "caps"}, {"caps", "-o", "job.pxl"}, {"--out", "dm.bin"},
      {"caps", "--out", "dm.bin"}, {"stray"}, {"caps", "--state"},
  };
  for (const auto& args : refused) {
    std::string error;
    // The index 1 % size keeps the message within the row: a row of one word gives 1 % 1 = 0 and
    // prints that word twice, while a longer row gives 1 and prints its second word.
    EXPECT_FALSE(ParseOptions(args, &error)) << args[0] << " " << args[1 % args.size()];
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  // The counterpart to the refusals: caps does take --devmode and --state, so refusing every
  // option beside it would fail here.
  EXPECT_TRUE(ParseOptions({"caps", "--devmode", "dm.bin", "--state", "s"}, &error)) << error;
}

TEST(HostOptions, UsageListsEveryOptionAndPaper) {
  const std::string usage = UsageText();
  for (const char* option : {"--output", "--paper", "--orientation", "--copies", "--duplex", "--pages", "--face-up",
                             "--help", "--state", "--devmode", "caps"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  // The papers come from PaperNames, not from a list kept here, so a paper added there must also
  // appear in the usage text.
  for (const auto& paper : PaperNames()) EXPECT_NE(usage.find(paper.name), std::string::npos);
}

TEST(HostOptions, PageLayoutScaleFitAndCovers) {
  std::string error;
  auto options = ParseOptions({"--pages-per-sheet", "6", "--nup-order=down-left", "--borders", "--scale", "75",
                               "--fit-to=a5", "--front-cover", "tray2", "--back-cover=envelope,Card"},
                              &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->pagesPerSheet, 6);
  // The order is stored as a number, and down-left is 3.
  EXPECT_EQ(options->nupOrder, 3);
  EXPECT_TRUE(options->borders);
  EXPECT_EQ(options->scale, 75);
  EXPECT_EQ(options->fitTo, "a5");
  ASSERT_TRUE(options->frontCover);
  // Trays are stored as numbers, not by their names: tray2 becomes 1 here, and the envelope feeder
  // becomes 5 below.
  EXPECT_EQ(options->frontCover->tray, 1);
  // Without a comma after the tray no media type is asked for, and the field stays empty;
  // "envelope,Card" below is split at its comma into tray and type.
  EXPECT_TRUE(options->frontCover->mediaType.empty());
  ASSERT_TRUE(options->backCover);
  EXPECT_FALSE(options->backCover->firstPagePaper);
  EXPECT_EQ(options->backCover->tray, 5);
  EXPECT_EQ(options->backCover->mediaType, "Card");
  auto first = ParseOptions({"--back-cover", "first"}, &error);
  ASSERT_TRUE(first) << error;
  // The word "first" is a choice for the back cover alone; the list of refusals below has it for
  // the front cover.
  EXPECT_TRUE(first->backCover->firstPagePaper);
  auto defaults = ParseOptions({}, &error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->pagesPerSheet, 1);
  EXPECT_EQ(defaults->scale, 100);
  EXPECT_FALSE(defaults->frontCover);
  // Note "tray1,": a comma promises a media type, so an empty one behind it is refused and not
  // read as a tray without a type.
  const std::vector<std::vector<std::string>> bad = {
      {"--pages-per-sheet", "3"}, {"--pages-per-sheet", "0"}, {"--nup-order", "up"}, {"--borders=yes"},
      {"--scale", "0"},           {"--fit-to", "tabloid"},    {"--front-cover", "first"}, {"--front-cover", "tray9"},
      {"--back-cover", "tray1,"}, {"caps", "--scale", "50"},
  };
  for (const auto& args : bad) {
    EXPECT_FALSE(ParseOptions(args, &error)) << args[0] << " " << args[1 % args.size()];
    EXPECT_FALSE(error.empty());
  }
}

// The print dialog's page order, collation, paper source and media type; a value outside the choices is
// refused, and caps takes none of them.
TEST(HostOptions, PageOrderCollationSourceAndMediaType) {
  std::string error;
  auto options = ParseOptions({"--page-order", "back", "--collate=yes", "--source", "tray2", "--media-type",
                               "Letterhead", "--last-page-source=envelope", "--last-page-type", "ThickPlain"},
                              &error);
  ASSERT_TRUE(options) << error;
  // Comparing with a filled optional checks two things at once: that the option was recorded as
  // given, and its number. An empty optional never equals a filled one.
  EXPECT_EQ(options->pageOrder, std::optional<int16_t>(1));
  EXPECT_EQ(options->collate, std::optional<int16_t>(1));
  EXPECT_EQ(options->source, std::optional<int16_t>(1));
  EXPECT_EQ(options->mediaType, "Letterhead");
  EXPECT_EQ(options->lastPageSource, std::optional<int16_t>(5));
  EXPECT_EQ(options->lastPageType, "ThickPlain");
  // These are the choices stored as 0. Given outright they must still fill the optional, so that
  // "front" or "no" can be told from an option that was not given.
  auto defaults = ParseOptions({"--page-order=front", "--collate", "no"}, &error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_EQ(defaults->pageOrder, std::optional<int16_t>(0));
  EXPECT_EQ(defaults->collate, std::optional<int16_t>(0));
  // --source was not on this command line, so it stays empty and is not turned into a tray number.
  EXPECT_FALSE(defaults->source);
  EXPECT_TRUE(defaults->mediaType.empty());

  // Names are checked as well as choices: a media type may not be empty or hold a line break, and
  // a last-page type of 64 characters is refused as too long.
  const std::vector<std::vector<std::string>> bad = {
      {"--page-order", "sideways"}, {"--collate", "maybe"},  {"--source", "tray9"},       {"--media-type="},
      {"--last-page-source"},       {"--last-page-type", std::string(64, 'x')}, {"--media-type", "Bad\nName"},
      {"caps", "--page-order", "back"}, {"caps", "--source", "tray1"},
  };
  for (const auto& args : bad) {
    std::string message;
    EXPECT_FALSE(ParseOptions(args, &message)) << args[0];
    EXPECT_FALSE(message.empty()) << args[0];
  }
  const std::string usage = UsageText();
  for (const char* option : {"--page-order", "--collate", "--source", "--media-type", "--last-page-source",
                             "--last-page-type", "envelope"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// Print quality and colour, as a print dialog names them; devmode takes every choice of the dialog,
// and a job printed with --devmode takes them from its DEVMODE, so it refuses them beside it.
TEST(HostOptions, QualityColourAndTheDialogsChoices) {
  std::string error;
  auto options = ParseOptions({"--quality", "high", "--color=grey"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->quality, std::optional<int16_t>(-4));
  // Three states are kept apart: true for grey, false for colour, and empty when --color was not
  // given, as the defaults below show.
  EXPECT_EQ(options->grey, std::optional<bool>(true));
  auto colour = ParseOptions({"--quality=draft", "--color", "colour"}, &error);
  ASSERT_TRUE(colour) << error;
  EXPECT_EQ(colour->quality, std::optional<int16_t>(-1));
  EXPECT_EQ(colour->grey, std::optional<bool>(false));
  auto defaults = ParseOptions({}, &error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_FALSE(defaults->quality);
  EXPECT_FALSE(defaults->grey);
  // One command line carries a whole set of dialog choices, so a choice that devmode stopped
  // taking would fail here and print the parser's message.
  EXPECT_TRUE(ParseOptions({"devmode", "--out", "d.dm", "--paper", "a4", "--orientation", "landscape", "--copies", "2",
                            "--duplex", "long", "--collate", "no", "--source", "tray2", "--media-type", "Letterhead",
                            "--pages-per-sheet", "2", "--quality", "medium", "--color", "grey"},
                           &error))
      << error;
  // Three kinds of refusal: values outside the named choices ("gray" and the number 600 among
  // them), options the command does not take (caps and check), and print jobs that name a DEVMODE
  // and also give a choice of their own. Each of those last rows holds a single choice, so a
  // failure points at the option concerned.
  const std::vector<std::vector<std::string>> bad = {
      {"--quality", "best"},  {"--quality", "600"},   {"--color", "gray"},          {"--color"},
      {"caps", "--quality", "high"}, {"check", "--devmode", "d.dm", "--color", "grey"},
      {"--devmode", "d.dm", "--quality", "high"},   {"--devmode", "d.dm", "--color", "grey"},
      {"--devmode", "d.dm", "--collate", "no"},     {"--devmode", "d.dm", "--source", "tray2"},
      {"--devmode", "d.dm", "--media-type", "Plain"}, {"--devmode", "d.dm", "--pages-per-sheet", "2"},
  };
  for (const auto& args : bad) {
    std::string message;
    EXPECT_FALSE(ParseOptions(args, &message)) << args[0] << " " << args[1 % args.size()];
    EXPECT_FALSE(message.empty()) << args[0];
  }
  const std::string usage = UsageText();
  for (const char* word : {"--quality", "draft", "low", "medium", "high", "--color", "colour", "grey"})
    EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(HostOptions, PrinterAndBooklet) {
  std::string error;
  auto options = ParseOptions({"--printer", "5150", "--booklet=right", "--booklet-paper", "a4", "--booklet-order",
                               "inner"},
                              &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->printer, "5150");
  // The parsed options keep the short model name as typed; ModelEntryName turns it into the
  // printer's full entry name.
  EXPECT_EQ(ModelEntryName(options->printer), "QX Trevan 5150");
  // The binding edge is stored as a number: 0 for no booklet, 1 for left and 2 for right, as the
  // checks below complete.
  EXPECT_EQ(options->booklet, 2);
  EXPECT_EQ(options->bookletPaper, "a4");
  EXPECT_EQ(options->bookletOrder, std::optional<int16_t>(1));
  auto defaults = ParseOptions({"--booklet", "left", "--booklet-order=outer"}, &error);
  ASSERT_TRUE(defaults) << error;
  // With no --printer the model is 5150dtn, so a test that means the plain 5150 has to name it.
  EXPECT_EQ(defaults->printer, "5150dtn");
  EXPECT_EQ(defaults->booklet, 1);
  EXPECT_TRUE(defaults->bookletPaper.empty());
  EXPECT_EQ(defaults->bookletOrder, std::optional<int16_t>(2));
  // Read without an ASSERT first: this leans on an empty command line being accepted.
  EXPECT_EQ(ParseOptions({}, &error)->booklet, 0);

  // "5150x" begins with a known model name and is still refused, so the name has to match as a
  // whole. The last two rows use a valid booklet value and are refused because of their command.
  const std::vector<std::vector<std::string>> bad = {
      {"--printer", "5150x"}, {"--printer"},         {"--booklet", "top"},      {"--booklet-order", "middle"},
      {"--booklet-paper", "huge"}, {"caps", "--booklet", "left"}, {"devmode", "--booklet", "left"},
  };
  for (const auto& args : bad) {
    std::string message;
    EXPECT_FALSE(ParseOptions(args, &message)) << args[0];
    EXPECT_FALSE(message.empty()) << args[0];
  }
  const std::string usage = UsageText();
  for (const char* option : {"--printer", "--booklet", "--booklet-paper", "--booklet-order"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(HostOptions, WatermarkAndVerbose) {
  std::string error;
  auto options = ParseOptions({"--watermark", "Draft", "--verbose"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->watermark, "Draft");
  EXPECT_TRUE(options->verbose);
  auto defaults = ParseOptions({}, &error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_TRUE(defaults->watermark.empty());
  EXPECT_FALSE(defaults->verbose);

  // A watermark needs a text: leaving it out, giving an empty one or giving 64 characters is
  // refused. --verbose is a flag, so "=yes" is an error and not a way to switch it on.
  const std::vector<std::vector<std::string>> bad = {
      {"--watermark"}, {"--watermark="}, {"--watermark", std::string(64, 'x')}, {"--verbose=yes"},
      {"install", "--watermark", "Draft"}, {"caps", "--verbose"},
  };
  for (const auto& args : bad) {
    std::string message;
    EXPECT_FALSE(ParseOptions(args, &message)) << args[0];
    EXPECT_FALSE(message.empty()) << args[0];
  }
  const std::string usage = UsageText();
  for (const char* option : {"--watermark", "--verbose"}) EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(HostOptions, RenderModeNamesSetting255) {
  const std::pair<const char*, int16_t> modes[] = {{"vector", 1}, {"graphics", 2}, {"all", 3}};
  for (const auto& [name, value] : modes) {
    std::string error;
    auto options = ParseOptions({"--render-mode", name}, &error);
    ASSERT_TRUE(options) << error;
    // An empty optional compares unequal to a plain number, so this also fails when the mode was
    // parsed but not recorded.
    EXPECT_EQ(options->renderMode, value) << name;
  }
  std::string error;
  // --engine is still accepted by the parser, though the test of the commands' help requires that
  // no help line lists it. Here it shows that another option leaves the render mode unset.
  auto defaults = ParseOptions({"--engine"}, &error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_FALSE(defaults->renderMode.has_value());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--render-mode"}, {"--render-mode", "raster"}, {"--render-mode=2"}, {"caps", "--render-mode", "all"}}) {
    std::string message;
    // args.back() exists for every row, also for one of a single word, and is the word that tells
    // these rows apart best.
    EXPECT_FALSE(ParseOptions(args, &message)) << args.back();
    EXPECT_FALSE(message.empty()) << args.back();
  }
  EXPECT_NE(UsageText().find("--render-mode vector|graphics|all"), std::string::npos);
}

TEST(HostOptions, RasterCompressionNamesTheThreeValuesOfItsSetting) {
  // "auto" is stored as 0, so 0 cannot stand for "not given"; the check on has_value() below keeps
  // the two apart.
  const std::pair<const char*, int16_t> values[] = {{"auto", 0}, {"lossless", 1}, {"maximum", 2}};
  for (const auto& [name, value] : values) {
    std::string error;
    auto options = ParseOptions({"--raster-compression", name}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->rasterCompression, value) << name;
  }
  std::string error;
  auto defaults = ParseOptions({"--render-mode", "all"}, &error);
  ASSERT_TRUE(defaults) << error;
  EXPECT_FALSE(defaults->rasterCompression.has_value());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--raster-compression"}, {"--raster-compression", "jpeg"}, {"--raster-compression", "1"},
           {"caps", "--raster-compression", "auto"}}) {
    std::string message;
    EXPECT_FALSE(ParseOptions(args, &message)) << args.back();
    EXPECT_FALSE(message.empty()) << args.back();
  }
  EXPECT_NE(UsageText().find("--raster-compression auto|lossless|maximum"), std::string::npos);
}

TEST(HostOptions, ConfigGoesWithInstallAndProperties) {
  std::string error;
  auto install = ParseOptions({"install", "--config", "c.txt"}, &error);
  ASSERT_TRUE(install) << error;
  EXPECT_EQ(install->config, "c.txt");
  auto properties = ParseOptions({"properties", "--device", "--config=c.txt"}, &error);
  ASSERT_TRUE(properties) << error;
  EXPECT_EQ(properties->config, "c.txt");
  EXPECT_FALSE(ParseOptions({"caps", "--config", "c.txt"}, &error));
  EXPECT_FALSE(ParseOptions({"install", "--config"}, &error));
}

// Every command of a run talks to the printer --printer names, so each one but remove takes it.
TEST(HostOptions, EveryCommandThatTalksToThePrinterTakesTheModel) {
  // The empty row is print, which has no name. convert and check come with the file their usage
  // lines show as required, so that nothing but --printer is in question.
  const std::vector<std::vector<std::string>> commands = {
      {}, {"caps"}, {"devmode"}, {"convert", "--out", "o.dm"}, {"check", "--devmode", "d.dm"}, {"properties"},
      {"install"}};
  // Taken by value because the loop body appends the model to the row, and the rows themselves are
  // const.
  for (std::vector<std::string> args : commands) {
    args.insert(args.end(), {"--printer", "5150dt"});
    std::string error;
    auto options = ParseOptions(args, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->printer, "5150dt");
  }
}

// The value an option's help line shows taken as it stands: a choice's first word, a range's first number,
// the tray of a cover; none for an option that takes no value.
std::optional<std::string> ShownValue(const std::string& usage, size_t nameEnd) {
  // nameEnd is the index just behind the option's name. One blank and then text means that a value
  // is shown; two blanks lead to the description and a line break ends the line, and both mean no
  // value.
  if (usage[nameEnd] != ' ' || usage[nameEnd + 1] == ' ') return std::nullopt;
  const size_t start = nameEnd + 1;
  std::string shown = usage.substr(start, usage.find_first_of(" \n", start) - start);
  // "vector|graphics|all" is cut at the first bar and leaves "vector", a value the parser takes.
  if (const size_t bar = shown.find('|'); bar != std::string::npos) shown.resize(bar);
  // Placeholders that stand for a number or a tray would fail to parse as they are, so they are
  // swapped for a value within range. Other ones, such as FILE, are returned unchanged and serve
  // as the value themselves.
  if (shown == "N" || shown == "PERCENT") return "1";
  if (shown == "TRAY[,TYPE]") return "tray1";
  // A quoted value loses its quotes; the length check keeps a lone quote from making size() - 2
  // wrap around.
  if (shown.size() > 1 && shown.front() == '\'') shown = shown.substr(1, shown.size() - 2);
  return shown;
}

// Print is absent because it has no name to pass. An entry marked for print alone must therefore
// be refused by all of these.
const std::vector<std::string> kCommandNames = {"caps", "devmode", "convert", "check", "properties", "install",
                                                "remove"};

// An option as a help lists it: its name, the value it shows and the commands its brackets name (after
// it, else after its group's title; none: every command).
struct ListedOption {
  std::string name;
  std::optional<std::string> value;
  std::string takers;
};

// The commands a bracket names: "[print, caps]", "[every command but install, remove]".
bool Names(const std::string& takers, const std::string& command) {
  if (takers.empty()) return true;
  const std::string but = "[every command but ";
  // With this prefix the list names the exceptions, so the answer is turned round and the search
  // starts behind the prefix. In "[every command but install, remove]", "install" is found and
  // gives false; "caps" is not found and gives true. The search is for a piece of text, so no
  // command's name may occur inside another word of a bracket.
  if (takers.rfind(but, 0) == 0) return takers.find(command, but.size()) == std::string::npos;
  return takers.find(command) != std::string::npos;
}

std::vector<ListedOption> ListedOptions(const std::string& help) {
  std::vector<ListedOption> listed;
  // An entry is recognised by its layout alone: a line break, exactly two blanks and a dash. A
  // wrapped description must be indented further than that, or it would be read as a new option.
  for (size_t at = help.find("\n  -"); at != std::string::npos; at = help.find("\n  -", at + 1)) {
    size_t start = at + 3;
    // at + 3 is the first dash. For "-o, --output" the four characters "-o, " are skipped as well,
    // so an entry goes by its long name, the one used in the parser's messages.
    if (help.compare(start, 4, "-o, ") == 0 || help.compare(start, 4, "-h, ") == 0) start += 4;
    const size_t nameEnd = help.find_first_of(" \n", start);
    ListedOption option{help.substr(start, nameEnd - start), ShownValue(help, nameEnd), ""};
    // The entry ends at the next option or at the blank line that ends its group.
    const size_t entryEnd = std::min(help.find("\n  -", start), help.find("\n\n", start));
    // The last entry may have neither another option nor a blank line behind it; the length is
    // then npos, and the entry runs to the end of the help.
    const std::string entry = help.substr(start, entryEnd == std::string::npos ? std::string::npos : entryEnd - start);
    // Searched from the end because a value such as TRAY[,TYPE] has a bracket of its own ahead of
    // the one that names the commands.
    const size_t open = entry.rfind('[');
    // The group's title: the line after the blank line before the option.
    const size_t titleStart = help.rfind("\n\n", at) + 2;
    const std::string title = help.substr(titleStart, help.find('\n', titleStart) - titleStart);
    // A bracket in the entry wins over the one in its group's title; with neither, takers stays
    // empty, which Names reads as every command.
    if (open != std::string::npos) {
      option.takers = entry.substr(open);
    } else if (title.back() == ':' && title.find('[') != std::string::npos) {
      option.takers = title.substr(title.find('['));
    }
    // A bracket wrapped over lines reads as one.
    std::string& takers = option.takers;
    // Each line break and the indent behind it become one blank: "[print,", a break, six blanks
    // and "caps]" turn into "[print, caps]". Without this a wrapped "[every command but" would
    // miss the prefix that Names looks for.
    for (size_t blank = takers.find("\n"); blank != std::string::npos; blank = takers.find("\n", blank))
      takers.replace(blank, takers.find_first_not_of(' ', blank + 1) - blank, " ");
    listed.push_back(option);
  }
  return listed;
}

// The table of options is read by parsing, refusal and the help alike: every option the help lists
// parses with the value it shows, under the commands its line (or its group) names, and is refused by
// every other command with a message that says so.
TEST(HostOptions, TheHelpParsingAndRefusalAgree) {
  size_t listed = 0;
  for (const ListedOption& option : ListedOptions(UsageText())) {
    if (option.name == "--help" || option.name == "--version") continue;
    ++listed;
    for (const std::string& command : kCommandNames) {
      const bool takes = Names(option.takers, command);
      std::string error;
      // The result is dropped on purpose. The parse may fail for reasons that do not matter here,
      // such as check without its --devmode, so only the wording of the message is examined.
      ParseOptions({command, option.value ? option.name + "=" + *option.value : option.name}, &error);
      const bool refused = error.find("takes no option " + option.name) != std::string::npos;
      // Compared both ways: an option the help grants but the parser refuses fails, and so does
      // one the parser takes but the help does not grant.
      EXPECT_EQ(refused, !takes) << command << " " << option.name << " " << option.takers << ": " << error;
      // The value the help shows is one the option takes.
      if (takes) {
        EXPECT_EQ(error.find(option.name + " needs"), std::string::npos) << command << " " << option.name << ": " << error;
        EXPECT_EQ(error.find(option.name + " must be"), std::string::npos) << command << " " << option.name << ": " << error;
      }
    }
  }
  // Guards against an empty pass: if the help's layout changed so that ListedOptions found few
  // entries or none, the loops above would check little and still succeed.
  EXPECT_GT(listed, 40u);
}

// A command's own help lists the options it takes and no other, with examples; no help is wider than 100
// columns, and a command's is shorter than the whole. The print command (no name) answers the whole help,
// which lists no option that nothing can use (--engine is told as without effect).
TEST(HostOptions, EachCommandsHelpListsTheOptionsItTakes) {
  const std::string whole = UsageText();
  const std::vector<ListedOption> every = ListedOptions(whole);
  const auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  const auto widest = [](const std::string& text) {
    size_t widest = 0;
    // Steps from line to line; a last line without a line break ends at the text's size. For "ab",
    // a break and "abcd" the widths are 2 and 4, then at becomes 8, past the size of 7, and the
    // loop ends. Widths are counted in bytes.
    for (size_t at = 0, end = 0; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      widest = std::max(widest, end - at);
    }
    return widest;
  };
  EXPECT_LE(widest(whole), 100u) << whole;
  for (const char* group : {"\ncommon", "\nprint dialog", "\nlayout and finishing", "\nthe sheet's steps",
                            "\ninstall and the device"})
    EXPECT_NE(whole.find(group), std::string::npos) << group;
  // Looks for an entry line only, so the help may still mention --engine in running text.
  EXPECT_EQ(whole.find("\n  --engine"), std::string::npos) << "an option without effect listed as one that works";
  EXPECT_EQ(CommandHelp(Command::kPrint), whole);
  struct Case {
    Command command;
    const char* name;
    const char* usage;  // its first line
  };
  const Case cases[] = {
      {Command::kCaps, "caps", "usage: drvhost caps [CODE ...] [OPTIONS]\n"},
      {Command::kDevMode, "devmode", "usage: drvhost devmode [OPTIONS]\n"},
      {Command::kConvert, "convert", "usage: drvhost convert --out FILE [OPTIONS]\n"},
      {Command::kCheck, "check", "usage: drvhost check --devmode FILE [OPTIONS]\n"},
      {Command::kProperties, "properties", "usage: drvhost properties [OPTIONS]\n"},
      {Command::kInstall, "install", "usage: drvhost install [OPTIONS]\n"},
      {Command::kRemove, "remove", "usage: drvhost remove [OPTIONS]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string help = CommandHelp(c.command);
    // rfind from position 0 tests only the beginning. The expected text includes the line break,
    // so the first line must match in full, with nothing added behind it.
    EXPECT_EQ(help.rfind(c.usage, 0), 0u) << help;
    EXPECT_LE(widest(help), 100u) << help;
    EXPECT_LT(lines(help), lines(whole));
    EXPECT_NE(help.find("\nexamples:\n  drvhost "), std::string::npos) << help;
    // The options the help lists are those the command takes, each once.
    std::vector<std::string> listed;
    for (const ListedOption& option : ListedOptions(help)) listed.push_back(option.name);
    for (const ListedOption& option : every) {
      std::string error;
      // Every option of the whole help is tried with this command, and the parser's answer, not
      // the bracket in the help, decides whether the command takes it.
      ParseOptions({c.name, option.value ? option.name + "=" + *option.value : option.name}, &error);
      const bool takes = error.find("takes no option") == std::string::npos;
      // The count must be exactly 1 or 0, so an option listed twice fails just as a missing one
      // does.
      EXPECT_EQ(std::count(listed.begin(), listed.end(), option.name), takes ? 1 : 0) << option.name << ": " << error;
    }
  }
  // caps names its capabilities, which the message for an unknown one names too.
  const std::string caps = CommandHelp(Command::kCaps);
  for (const char* name : {"papers", "papernames", "binnames", "duplex", "nup", "20816"})
    EXPECT_NE(caps.find(name), std::string::npos) << name;
  std::string error;
  // A misspelt operand is refused while parsing, and the message begins by quoting the word and
  // then lists the known names.
  EXPECT_FALSE(ParseOptions({"caps", "papres"}, &error));
  EXPECT_EQ(error.rfind("unknown capability 'papres': caps knows fields, papers, papersize, ", 0), 0u) << error;
  // The commas on both sides make sure that "papernames" stands as an entry of its own within the
  // list.
  EXPECT_NE(error.find(", papernames, "), std::string::npos) << error;
}

TEST(HostOptions, InstallTakesTheModelWhoseDriverItInstalls) {
  std::string error;
  auto plain = ParseOptions({"install", "--printer", "5150"}, &error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(ModelEntryName(plain->printer), "QX Trevan 5150");
  // "4000" is not a known model, so install refuses it while parsing.
  EXPECT_FALSE(ParseOptions({"install", "--printer", "4000"}, &error));
  // remove refuses --printer even with a model that install accepts.
  EXPECT_FALSE(ParseOptions({"remove", "--printer", "5150"}, &error));
}

}  // namespace
}  // namespace drvhost
