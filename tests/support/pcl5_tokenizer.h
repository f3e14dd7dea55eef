#pragma once
// Test-side PCL 5 tokenizer: turns a PJL + PCL 5e + QX-GL/2 job back into its pieces, so that tests can
// state a job the way it reads. Escape sequences are split into their parameter groups
// (ESC * r 600 s 1 A gives "*rS" 600 and "*rA" 1; ESC ( 19U gives "(U" 19); a group that carries data
// (ESC * b 12 W) holds the data bytes. In QX-GL/2 mode (after ESC % # B) the two-letter mnemonics come
// with their arguments. PJL lines after a universal exit are kept whole.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace drvtest {

struct Pcl5Token {
  enum class Kind {
    kEscape,   // ESC and one character: "E" (reset)
    kCommand,  // a parameter group: name "&lO", value "1"
    kGl2,      // a QX-GL/2 mnemonic: name "SC", value its argument text "0,1.6934,0,-1.6934,2"
    kPjl,      // a PJL line without its line end: "@PJL ENTER LANGUAGE=PCL"
    kUel,      // the universal exit: ESC % -12345 X
    kControl,  // a control byte outside a command (form feed 0x0C): name holds the byte
    kText,     // other bytes outside commands
  };
  Kind kind = Kind::kText;
  std::string name;
  std::string value;
  std::vector<uint8_t> data;
  size_t offset = 0;  // where the token starts in the stream

  // The value as a number (0 when empty).
  double Number() const;
  int32_t Integer() const { return static_cast<int32_t>(Number()); }
  // "ESC E", "&lO 1", "*bW 12 [12 bytes]", "GL SC0,1.6934", "PJL @PJL JOB", "UEL", "FF", "TEXT ...".
  std::string Text() const;
};

struct Pcl5Tokens {
  bool ok = true;
  std::string error;
  std::vector<Pcl5Token> tokens;
  std::vector<std::string> Lines() const;
  // Indexes of the tokens with that name (commands and mnemonics), in order.
  std::vector<size_t> FindAll(const std::string& name) const;
  // The first token with that name at or after from.
  std::optional<size_t> Find(const std::string& name, size_t from = 0) const;
  size_t Count(const std::string& name) const { return FindAll(name).size(); }
};

Pcl5Tokens Pcl5Tokenize(std::span<const uint8_t> bytes);

// One raster image read back: from its "*rA" start to its "*rC" end.
struct Pcl5Raster {
  int32_t width = 0;         // "*rS" (pixels)
  int32_t height = 0;        // "*rT", 0 when not given
  int32_t start_mode = 0;    // the value of "*rA"
  int32_t compression = 0;   // the last "*bM"
  std::vector<int32_t> block_lengths;  // the length of each "*bW"
  std::vector<std::vector<uint8_t>> rows;  // decoded rows, each of row_bytes bytes
  bool ok = true;
  std::string error;
};

// Decodes the image that starts at or after token index from, with rows of row_bytes bytes (the bytes
// of a row before compression). Methods 0 (raw), 2 (PackBits), 3 (delta row) and 5 (adaptive).
Pcl5Raster Pcl5ReadRaster(const Pcl5Tokens& tokens, size_t from, int32_t row_bytes);

// How a row decoder takes data that does not fit the row. Lenient, as a printer does: PackBits runs are
// all read, the row cut or padded with zeros to its length, and delta bytes past the seed dropped.
// Strict, for streams whose rows must fit exactly: PackBits stops once the row is full and fails when a
// run crosses its end or the data ends first; a delta byte past the seed fails.
enum class Pcl5RowFit { Lenient, Strict };

// Row decoders, also used on their own. used, when given, receives the bytes of in that were read.
bool Pcl5UnpackBits(std::span<const uint8_t> in, std::vector<uint8_t>& row, int32_t row_bytes,
                    Pcl5RowFit fit = Pcl5RowFit::Lenient, size_t* used = nullptr);
bool Pcl5ApplyDeltaRow(std::span<const uint8_t> in, std::vector<uint8_t>& seed,
                       Pcl5RowFit fit = Pcl5RowFit::Lenient);

}  // namespace drvtest
