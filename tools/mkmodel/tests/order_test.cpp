// The model's bytes do not depend on the compiler. Every object draws its serial from a counter when it
// is made, and the serials are stored; the arguments of one call are made in an order each compiler
// picks. So no call in the model's source may take two new objects as arguments: each is made in a
// statement of its own. This reads the source and names every call that does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// The source without comments, and with the contents of string and character literals blanked, so
// that brackets and commas in them do not count. Line breaks stay where they were.
std::string CodeOnly(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      while (i < text.size() && text[i] != '\n') ++i;
      out += '\n';
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i) {
        if (text[i] == '\n') out += '\n';
      }
      ++i;
    } else if (c == '"' || c == '\'') {
      out += c;
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (text[i] == '\\') ++i;
      }
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

struct Source {
  std::string name;
  std::string code;
};

std::vector<Source> ModelSources() {
  std::vector<Source> sources;
  for (const auto& entry : std::filesystem::directory_iterator(MKMODEL_SOURCE_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sources.push_back({entry.path().filename().string(), CodeOnly(text)});
  }
  return sources;
}

// The calls in `code` with two or more arguments that make objects (a new-expression, or a call of a
// function of the model's source that answers a pointer), as "file:line".
std::vector<std::string> CallsMakingTwoObjects(const Source& source, const std::regex& maker) {
  std::vector<std::string> found;
  std::vector<std::pair<char, size_t>> open;  // brackets not closed yet, with their positions
  const std::string& code = source.code;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '(' || c == '{' || c == '[') {
      open.emplace_back(c, i);
      continue;
    }
    if ((c != ')' && c != '}' && c != ']') || open.empty()) continue;
    const auto [kind, start] = open.back();
    open.pop_back();
    if (kind != '(') continue;
    // The arguments: split at the commas outside any inner bracket.
    int makers = 0;
    int depth = 0;
    size_t from = start + 1;
    for (size_t j = start + 1; j <= i; ++j) {
      const char d = code[j];
      if (d == '(' || d == '{' || d == '[') ++depth;
      if ((d == ')' || d == '}' || d == ']') && j < i) --depth;
      if ((d == ',' && depth == 0) || j == i) {
        const std::string argument = code.substr(from, j - from);
        if (std::regex_search(argument, maker)) ++makers;
        from = j + 1;
      }
    }
    if (makers >= 2) {
      const auto line = std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(start), '\n') + 1;
      found.push_back(source.name + ":" + std::to_string(line));
    }
  }
  return found;
}

TEST(ModelSourceOrder, NoCallTakesTwoNewObjectsAsArguments) {
  const std::vector<Source> sources = ModelSources();
  ASSERT_FALSE(sources.empty());
  // The functions of the model's source that answer a pointer: each makes an object.
  std::set<std::string> names;
  const std::regex declaration(R"((?:^|\n)(?:inline\s+)?[A-Za-z_:<>]+\s*\*\s*([A-Z]\w*)\s*\()");
  for (const Source& source : sources) {
    for (auto it = std::sregex_iterator(source.code.begin(), source.code.end(), declaration);
         it != std::sregex_iterator(); ++it) {
      names.insert((*it)[1]);
    }
  }
  ASSERT_TRUE(names.count("Value") != 0 && names.count("BuildPrinterSettings") != 0) << "the helpers were not found";
  // Lookups answer a pointer too, but make nothing.
  for (const char* lookup : {"FindPrinter", "FindPrinterNode"}) names.erase(lookup);
  std::string alternatives = R"(\bnew\b)";
  for (const std::string& name : names) alternatives += R"(|\b)" + name + R"(\s*\()";
  const std::regex maker(alternatives);
  std::vector<std::string> found;
  for (const Source& source : sources) {
    for (const std::string& call : CallsMakingTwoObjects(source, maker)) found.push_back(call);
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The scan finds what it looks for: a call with two new objects, or with two objects of helpers, but not
// one whose objects are made in the statements before it, nor a list (made in its order).
TEST(ModelSourceOrder, TheScanTellsTheCallsThatMakeTwoObjects) {
  const std::regex maker(R"(\bnew\b|\bValue\s*\(|\bText\s*\()");
  struct Case {
    const char* code;
    size_t calls;
  };
  const Case cases[] = {
      {"t->AddChild(new A(Value(0, 1), Text(0, \"x\"), 0));", 1},
      {"auto* p = new P(\"n, (\", new S(1), new C(2), 3);", 1},
      {"GObject* v = Text(0, \"x\");\nt->AddChild(new A(Value(0, 1), v, 0));", 0},
      {"Group(1, {Value(2, 3), Value(4, 5)});", 0},
      {"// f(new A(), new B());\nf(a, b);", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallsMakingTwoObjects({"case", CodeOnly(c.code)}, maker).size(), c.calls) << c.code;
  }
}

}  // namespace
