#include "options.h"

#include <gtest/gtest.h>

namespace drvhost {
namespace {

TEST(HostOptions, DefaultsWithoutArguments) {
  std::string error;
  auto options = ParseOptions({}, &error);
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->help);
  EXPECT_EQ(options->paper, "letter");
  EXPECT_FALSE(options->landscape);
  EXPECT_EQ(options->copies, 1);
  EXPECT_EQ(options->duplex, Duplex::kNone);
  EXPECT_TRUE(options->output.empty());
  EXPECT_EQ(options->pages, 5);
  EXPECT_FALSE(options->faceUp);
}

TEST(HostOptions, ValuesInBothSpellings) {
  std::string error;
  auto options = ParseOptions({"--output=job.pxl", "--paper", "a4", "--orientation=landscape", "--copies",
                               "3", "--duplex=short", "--pages=7", "--face-up"},
                              &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->output, "job.pxl");
  EXPECT_EQ(options->paper, "a4");
  EXPECT_EQ(*PaperCode(options->paper), 23);
  EXPECT_TRUE(options->landscape);
  EXPECT_EQ(options->copies, 3);
  EXPECT_EQ(options->duplex, Duplex::kShortEdge);
  EXPECT_EQ(options->pages, 7);
  EXPECT_TRUE(options->faceUp);
}

TEST(HostOptions, BadOptionsGiveAMessage) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"}, {"--paper", "tabloid"}, {"--copies", "0"}, {"--copies", "12x"}, {"--copies=1000"},
      {"--orientation", "sideways"}, {"--duplex", "both"}, {"--output"}, {"--output="}, {"stray"},
      {"--pages", "0"}, {"--pages=1000"}, {"--pages"}, {"--face-up=yes"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &error)) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

TEST(HostOptions, TheCommandIsTheFirstArgumentThatIsNoOptionOrValue) {
  std::string error;
  auto before = ParseOptions({"--state", "s", "caps", "papers", "DC_BINS"}, &error);
  auto after = ParseOptions({"caps", "--state", "s", "papers", "DC_BINS"}, &error);
  ASSERT_TRUE(before) << error;
  ASSERT_TRUE(after) << error;
  for (const auto* options : {&*before, &*after}) {
    EXPECT_EQ(options->command, Command::kCaps);
    EXPECT_EQ(options->state, "s");
    EXPECT_EQ(options->operands, (std::vector<std::string>{"papers", "DC_BINS"}));
  }
  // An option's value is no command.
  auto print = ParseOptions({"-o", "caps", "--state=s"}, &error);
  ASSERT_TRUE(print) << error;
  EXPECT_EQ(print->command, Command::kPrint);
  EXPECT_EQ(print->output, "caps");
}

TEST(HostOptions, AnOptionTheCommandDoesNotTakeIsRefused) {
  const std::vector<std::vector<std::string>> refused = {
      {"caps", "--copies", "2"}, {"--paper=a4", "caps"}, {"caps", "-o", "job.pxl"}, {"--out", "dm.bin"},
      {"caps", "--out", "dm.bin"}, {"stray"}, {"caps", "--state"},
  };
  for (const auto& args : refused) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, &error)) << args[0] << " " << args[1 % args.size()];
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  EXPECT_TRUE(ParseOptions({"caps", "--devmode", "dm.bin", "--state", "s"}, &error)) << error;
}

TEST(HostOptions, UsageListsEveryOptionAndPaper) {
  const std::string usage = UsageText();
  for (const char* option : {"--output", "--paper", "--orientation", "--copies", "--duplex", "--pages", "--face-up",
                             "--help", "--state", "--devmode", "caps"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  for (const auto& paper : PaperNames()) EXPECT_NE(usage.find(paper.name), std::string::npos);
}

}  // namespace
}  // namespace drvhost
