// Fonts the PostScript back-end downloads: the table of the 256-code blocks defined in the printer, the
// removal of a font's blocks, the choice of the kind of a new download and outline fonts that carry their
// TrueType tables (Type 42), their glyph data sent on demand into the font's strings.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "fonts/bigend.h"
#include "fonts/dlface.h"
#include "fonts/font.h"
#include "fonts/fontsrc.h"
#include "fonts/symset.h"
#include "fonts/textgfx.h"
#include "fonts/textstr.h"
#include "fonts/ttftfile.h"
#include "pdl/postscript.h"
#include "pdl/psfont.h"
#include "pdl/psres.h"
#include "pdl/pstype1.h"

namespace {

// One bit for each of a font's 256 blocks: 256 / 8 = 32 bytes per row. IsBlockDefined,
// MarkBlockDefined and ClearDefinedBlocks compute their offsets from this, so they must change
// together.
constexpr size_t kDefinedRowBytes = 32;
// The usual length limit of a PostScript string, in bytes. DefineType42Block cuts glyf into
// several strings when it would pass this.
constexpr uint32_t kLargestPiece = 65535;
// Glyph data sent into block b's strings is marked with this key.
uint32_t GlyphKey(int32_t block, uint16_t glyph) {
  // The handle keeps one set of sent marks for both character codes and glyph data. Codes are 16
  // bits, so starting at 0x10000 keeps the two apart: glyph 5 gives 0x10005 in block 0 and 0x20005
  // in block 1, while code 5 stays 5.
  return 0x10000u + static_cast<uint32_t>(block) * 0x10000u + glyph;
}

// Formats that use just the first number still get a second argument, usually 0, which snprintf
// ignores. The result is cut at 95 characters, so a longer format needs a larger buffer.
std::string Format(const char* format, int32_t a, int32_t b) {
  char text[96];
  std::snprintf(text, sizeof text, format, static_cast<int>(a), static_cast<int>(b));
  return text;
}

// Passed to ShowRun to turn a selection's base name into the name of one block's font. Base
// "/F012" and block 3 give "/F012003", which must match the "/F%03d%03d" names written by the
// definitions.
std::string BlockFontName(const std::string& base, int32_t block) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(block & 0xFF));
  return base + digits;
}

// The tables of the in-memory font, in the order they stand in it.
constexpr int kImageTables[] = {GTTFontReader::kCvt,  GTTFontReader::kFpgm, GTTFontReader::kHead, GTTFontReader::kHhea,
                                GTTFontReader::kHmtx, GTTFontReader::kMaxp, GTTFontReader::kPrep, GTTFontReader::kLoca,
                                GTTFontReader::kVmtx, GTTFontReader::kVhea, GTTFontReader::kGlyf};

// Gives false with empty bytes when the table is missing, has length 0 or cannot be read, so
// callers can treat these cases alike. The copy is limited to the block's own size in case the
// reported length is larger.
bool ReadTable(MTrueTypeFileFont& file, int table, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (file.GetTableLength(table) == 0) return false;
  std::unique_ptr<GByteBlock> block;
  const uint32_t n = file.GetTableBuffer(table, true, block);
  if (n == 0 || block == nullptr || block->GetData() == nullptr) return false;
  bytes.assign(block->GetData(), block->GetData() + std::min(n, block->GetSize()));
  return true;
}

// The glyph's place in glyf by loca; false when loca does not hold it.
bool GlyphRange(std::span<const uint8_t> loca, bool long_offsets, uint16_t glyph, uint32_t& start, uint32_t& end) {
  // A glyph's data runs from its own loca entry to the next one, so the entry after the glyph must
  // exist too. Offsets are computed in 64 bits to rule out overflow.
  if (long_offsets) {
    if (!bigend::U32(loca, uint64_t{glyph} * 4, start) || !bigend::U32(loca, uint64_t{glyph} * 4 + 4, end)) return false;
  } else {
    uint16_t a = 0, b = 0;
    if (!bigend::U16(loca, uint64_t{glyph} * 2, a) || !bigend::U16(loca, uint64_t{glyph} * 2 + 2, b)) return false;
    // The short form of loca stores half the byte offset: entries 10 and 25 mean bytes 20 to 50.
    // Equal offsets are a valid range and stand for a glyph without an outline.
    start = uint32_t{a} * 2;
    end = uint32_t{b} * 2;
  }
  return start <= end;
}

}  // namespace

// Gives 64 digits per line, and the last line is ended even when it is short. Empty input gives
// empty text. 40 bytes become 80 digits plus two line ends, 84 characters, which is what reserve
// asks for.
std::string HexLines(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2 + bytes.size() / 32 * 2 + 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
    if (i % 32 == 31 || i + 1 == bytes.size()) text += "\r\n";
  }
  return text;
}

// ---- the defined-font table ---------------------------------------------------------------------------------

bool GPostScript::CreateDefinedFontTable() {
  // make_unique sets the array to zero, so at first no block counts as defined. Later calls leave
  // the table alone and keep its marks, which lets NewDownloadHandle call this for every new font.
  if (defined_fonts_ == nullptr) defined_fonts_ = std::make_unique<uint8_t[]>(kDefinedFonts * kDefinedRowBytes);
  return true;
}

// Block 70 is bit 6 of byte 8 in the font's row. A font number beyond the table gives false, so
// such a font looks undefined even right after its definition was written.
bool GPostScript::IsBlockDefined(int32_t font, int32_t block) const {
  if (defined_fonts_ == nullptr || font < 0 || font >= kDefinedFonts || block < 0 || block > 255) return false;
  return (defined_fonts_[font * kDefinedRowBytes + block / 8] >> (block % 8) & 1) != 0;
}

// Numbers outside the table are ignored without a report. Code that needs to know whether the mark
// was kept asks IsBlockDefined again afterwards, as ShowType1 does. Call this before
// EndBlockDefinition, which saves the block's text only if the mark is set.
void GPostScript::MarkBlockDefined(int32_t font, int32_t block) {
  if (defined_fonts_ == nullptr || font < 0 || font >= kDefinedFonts || block < 0 || block > 255) return;
  defined_fonts_[font * kDefinedRowBytes + block / 8] |= static_cast<uint8_t>(1u << (block % 8));
}

void GPostScript::ClearDefinedBlocks(int32_t font) {
  if (defined_fonts_ == nullptr || font < 0 || font >= kDefinedFonts) return;
  std::memset(&defined_fonts_[font * kDefinedRowBytes], 0, kDefinedRowBytes);
}

// Writes the removal line that suits the kind for each marked block, then clears the font's row.
// The caller's copy target is put back at the end, so a removal does not end a recording in
// progress.
void GPostScript::WriteFontRemoval(int32_t font, GDownloadKind kind) {
  // Removal lines belong to no block's text.
  std::string* copy = writer_->GetCopy();
  writer_->SetCopy(nullptr);
  for (int32_t block = 0; block < 256; ++block) {
    // Saved text goes even for a block that is not marked, so UseBlock cannot find text of a
    // removed font under a number used again.
    block_texts_.erase({font, block});
    if (!IsBlockDefined(font, block)) continue;
    const std::string f = Format("/F%03d%03d", font, block);
    const std::string ddl = Format("/DDL%03d%03d", font, block);
    if (kind == psfontkind::kType3) {
      writer_->WriteText(Format("%d %d 100 100 DefineNewFont ", font, block) + f + " " + ddl +
                         " t3mF %Font Delete \r\n\r\n");
    } else if (kind == psfontkind::kType42) {
      writer_->WriteText(f + " t42newfontname t42mF %Font Delete \r\n\r\n");
    } else {
      writer_->WriteText(f + " " + ddl + " t1mF %Font Delete \r\n\r\n");
    }
  }
  ClearDefinedBlocks(font);
  writer_->SetCopy(copy);
}

// ---- fonts of earlier pages ---------------------------------------------------------------------------------

uint32_t GPostScript::FontPrologOnce(int32_t& sent, std::string_view text) {
  // The flag belongs to one kind of font and is passed in by the caller. The first call returns
  // the size of the text, whether written or not, and later calls return 0, so ShowType3 can add
  // the result to the font's memory use just once.
  if (sent != 0) return 0;
  sent = 1;
  // The printer's memory holds the procedures either way; they are counted with the first font of the kind.
  if (!writer_->HasFontProcSets()) writer_->WriteText(text);
  return static_cast<uint32_t>(text.size());
}

void GPostScript::BeginBlockText(int32_t font, int32_t block) {
  // Under application PostScript the application's pages are its own: nothing is sent again.
  if (application_ps_ != 0) return;
  // From here the writer copies its output into copied_text_. There is one such buffer, so a
  // Begin/End pair must be closed before the next one starts.
  copied_block_ = {font, block};
  copied_text_.clear();
  writer_->SetCopy(&copied_text_);
}

void GPostScript::EndBlockText() {
  if (application_ps_ != 0) return;
  writer_->SetCopy(nullptr);
  // A block removed meanwhile (to make room) keeps nothing.
  if (IsBlockDefined(copied_block_.first, copied_block_.second)) block_texts_[copied_block_] += copied_text_;
  copied_text_.clear();
  // This pair names no block, so a stray EndBlockText would fail the IsBlockDefined test and store
  // nothing.
  copied_block_ = {-1, -1};
}

// The order of calls for a definition is MakeRoomForFonts where it is used, BeginBlockDefinition,
// the definition's text, MarkBlockDefined, EndBlockDefinition. Old saved text is dropped first,
// because the new definition replaces it.
void GPostScript::BeginBlockDefinition(int32_t font, int32_t block) {
  block_texts_.erase({font, block});
  // The definition itself is on this page, so UseBlock must not send the block again here.
  page_blocks_.insert({font, block});
  if (application_ps_ != 0) return;
  const std::string name = Format("F%03d%03d", font, block);
  writer_->AddSuppliedFont(name);
  // Written before recording starts, so the resource line stays out of the saved text. UseBlock
  // writes its own line, with a test for a font the printer already holds.
  writer_->WriteText("%%BeginResource: font " + name + "\r\n");
  BeginBlockText(font, block);
}

void GPostScript::EndBlockDefinition() {
  if (application_ps_ != 0) return;
  // Recording stops before the end line is written, for the same reason: UseBlock adds that line
  // itself after the saved text.
  EndBlockText();
  writer_->WriteString("%%EndResource\r\n");
}

void GPostScript::UseBlock(int32_t font, int32_t block) {
  // The insert stands last so that it runs only for a defined block outside application
  // PostScript. It fails when the block is already in page_blocks_, which limits the replay to
  // one.
  if (application_ps_ != 0 || !IsBlockDefined(font, block) || !page_blocks_.insert({font, block}).second) return;
  const auto found = block_texts_.find({font, block});
  if (found == block_texts_.end()) return;
  const std::string name = Format("F%03d%03d", font, block);
  // A printer that holds the font reads on to the end of the resource.
  writer_->WriteText("%%BeginResource: font " + name + "\r\n/" + name +
                     " FontDirectory exch known {currentfile 0 (%%EndResource) /SubFileDecode filter flushfile} if\r\n");
  // No recording is active here, so the replayed text is not appended to itself. Callers must
  // therefore call UseBlock before BeginBlockText.
  writer_->WriteText(found->second);
  writer_->WriteString("%%EndResource\r\n");
}

// ---- the kind of a new download -------------------------------------------------------------------------------

GPSFontHandle* GPostScript::MakeDownloadHandle(GFont* font, int32_t run_set) {
  // Bit 1 of the kind stands for a font with bitmaps, bit 2 for one with outlines. A font with
  // both gets an outline kind, unless bitmap_fonts_only_ masks bit 2 away and leaves Type 3. With
  // neither bit left there is no handle and the result is null.
  int16_t flags = font->GetKind();
  if (bitmap_fonts_only_ != 0) flags &= 1;
  if ((flags & 3) == 0) return nullptr;
  GDownloadKind kind = psfontkind::kType3;
  if ((flags & 2) != 0) {
    if (truetype_format_ == 1) truetype_format_ = 2;
    kind = truetype_format_ == 8 ? psfontkind::kType42 : psfontkind::kType1;
  }
  // Glyph-index runs and sets 16 to 23 are recorded on the handle as set 2, other sets as they
  // are: 20 becomes 2, while 5 stays 5.
  const bool mapped = run_set == symset::kGlyphIndex || (run_set >= 16 && run_set <= 23);
  return NewDownloadHandle(font, kind, mapped ? 2 : run_set);
}

GPSFontHandle* GPostScript::NewDownloadHandle(GFont* font, GDownloadKind kind, int32_t symbol_set) {
  auto handle = std::make_unique<GPSFontHandle>(this);
  // A font whose face an application was told by name (its download number, "F%03d000") is defined under
  // that name while no other font has the number; every other font takes the next number no font has.
  int32_t number = font->GetDownloadNumber();
  if (number == 0 || given_font_numbers_.contains(number)) {
    while (given_font_numbers_.contains(font_name_counter_)) ++font_name_counter_;
    // With the counter at 5 and numbers 5 and 6 taken, the font gets 7 and the counter moves to 8.
    number = font_name_counter_++;
  }
  given_font_numbers_.insert(number);
  handle->SetName(std::to_string(number) + (kind == psfontkind::kType3 ? "BM" : "TT") + font->GetTypefaceName());
  handle->SetKind(kind);
  handle->SetFontNumber(number);
  handle->SetSymbolSet(static_cast<int16_t>(symbol_set));
  // The list receives a clone, so its entry does not depend on the handle attached to the font
  // below.
  if (GDownloadedFontList* list = GetDownloadedFonts()) list->Add(font->GetMetrics(), font->GetRequest(), handle->Clone());
  CreateDefinedFontTable();
  GPSFontHandle* attached = handle.get();
  // The font takes over the handle here. The pointer returned to the caller does not own it and is
  // valid while the font keeps its device data.
  font->SetDeviceData(handle.release());
  return attached;
}

// The name holds just the font number, such as "/F012"; ShowRun completes it per block through
// BlockFontName. A zero scale is replaced by 0.01, so the selection never carries a scale of 0.
GPostScript::GPSFontSelection GPostScript::DownloadSelection(GFont* font, int32_t number) {
  GPSFontSelection selection;
  selection.name = Format("/F%03d", number, 0);
  selection.symbol_set = font->GetSymbolSet();
  selection.size = static_cast<float>(font->GetEmHeight());
  selection.scale_x = font->GetXScale() != 0.0f ? font->GetXScale() : 0.01f;
  selection.scale_y = font->GetYScale() != 0.0f ? font->GetYScale() : 0.01f;
  GAngle escapement;
  font->GetEscapementAngle(escapement);
  selection.angle = escapement.GetDegrees();
  return selection;
}

// One code above 0xFF makes the whole run wide, and then even its small codes go through the
// remapper. The two lists stay parallel, shown[i] being the code for original[i], but they are
// shorter than the text when codes are dropped. A wide run without a remapper gives empty lists.
void GPostScript::BlockCodes(const GTextString& text, std::vector<uint16_t>& shown, std::vector<uint16_t>& original,
                             bool& wide) {
  const uint16_t length = text.GetLength();
  wide = false;
  for (uint16_t i = 0; i < length; ++i) wide = wide || text.GetCodeAt(i) > 0xFF;
  auto* remapper = dynamic_cast<GPSFontCodeRemapper*>(GetCodeRemapper());
  shown.clear();
  original.clear();
  for (uint16_t i = 0; i < length; ++i) {
    const uint16_t code = text.GetCodeAt(i);
    // A run that is not wide keeps its codes unchanged, so it uses block 0 alone. There a code 0
    // is kept, while in a wide run 0 means that the remapper had nothing to give.
    const uint16_t mapped = !wide ? code : remapper != nullptr ? remapper->Map(code) : 0;
    if (wide && mapped == 0) continue;  // no code left to give
    shown.push_back(mapped);
    original.push_back(code);
  }
}

// ---- Type 1 ---------------------------------------------------------------------------------------------------

namespace {

constexpr size_t kCharstringBuffer = 31500;
// An allowance added to the charge of each Type 1 block on top of its hex text.
constexpr uint32_t kType1Overhead = 768;

void AppendText(std::vector<uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

// Encrypts the caller's bytes in place, so they cannot be extended or written again afterwards.
// The caller must have ended them with "mark currentfile closefile".
void GPostScript::WriteEexecSection(std::vector<uint8_t>& section, bool with_eexec) {
  pstype1::Encrypt(section, pstype1::kEexecKey);
  std::string text = with_eexec ? "currentfile eexec\r\n" : "";
  text += HexLines(section);
  // Eight lines of 64 zeros make the 512 zeros that customarily end an eexec section. Once
  // decryption has stopped they are read as plain numbers, and cleartomark drops them down to the
  // mark left by the section.
  for (int i = 0; i < 8; ++i) text += "0000000000000000000000000000000000000000000000000000000000000000\r\n";
  text += "cleartomark\r\n";
  writer_->WriteText(text);
}

// Defines a font whose CharStrings hold just .notdef; ShowType1 adds glyphs afterwards, as runs
// need them.
void GPostScript::DefineType1Block(GFont* font, GPSFontHandle& handle, int32_t block) {
  FontPrologOnce(type1_prolog_sent_, PSType1PrologText());
  // unitsPerEm stands at byte 18 of the head table. Without a readable, nonzero value the block is
  // defined with 2048.
  uint16_t units = 2048;
  if (auto* file = dynamic_cast<MTrueTypeFileFont*>(font)) {
    std::vector<uint8_t> head;
    uint16_t found = 0;
    if (ReadTable(*file, GTTFontReader::kHead, head) && bigend::U16(head, 18, found) && found != 0) units = found;
  }
  std::vector<uint8_t> section(std::begin(pstype1::kLeadBytes), std::end(pstype1::kLeadBytes));
  AppendText(section,
             "dup/Private 8 dict dup begin/RD{string currentfile exch readstring pop}def/ND{\r\n"
             "def}def/NP{put}def/BlueValues[-250 0 2200 2200]def/MinFeature{16 16}def\r\n"
             "/password 5839 def/Subrs 43 array def 2 index/CharStrings 256 dict dup begin\r\n"
             "/.notdef 8 RD ");
  // .notdef: no width, no outline.
  std::vector<uint8_t> notdef(std::begin(pstype1::kLeadBytes), std::end(pstype1::kLeadBytes));
  // In charstring code 139 is the number 0, 13 is hsbw and 14 is endchar, so this reads "0 0 hsbw
  // endchar". The "8 RD" above counts the lead bytes and these four, so a longer charstring needs
  // a new count.
  notdef.insert(notdef.end(), {139, 139, 13, 14});
  pstype1::Encrypt(notdef, pstype1::kCharstringKey);
  section.insert(section.end(), notdef.begin(), notdef.end());
  AppendText(section, " ND end end put put dup/FontName get exch definefont pop mark currentfile\r\nclosefile ");
  // Estimates the hex text: two digits per byte and a line end per 32 bytes. A section of 400
  // bytes gives 800 + 24 + 768 = 1592.
  const uint32_t charge = static_cast<uint32_t>(section.size() * 2 + section.size() / 32 * 2) + kType1Overhead;
  // Done before the block is opened, so that removal lines for other fonts do not land inside this
  // resource.
  MakeRoomForFonts(charge);
  const int32_t n = handle.GetFontNumber();
  BeginBlockDefinition(n, block);
  // DefineNewType1Font takes the block before the font number, the reverse of DefineNewFont for
  // Type 3.
  writer_->WriteText("\r\n\r\n" + std::to_string(units) + Format(" %d %d DefineNewType1Font\r\n", block, n));
  WriteEexecSection(section, false);
  writer_->WriteText(Format("/F%03d%03d ", n, block) + Format("/DDL%03d%03d t1mF \r\n", n, block));
  handle.AddBytesUsed(charge);
  MarkBlockDefined(n, block);
  EndBlockDefinition();
  handle.SetLastUse(static_cast<uint32_t>(use_clock_++));
}

// Works block by block, since an encrypted section adds glyphs to the font of one block. For each
// block it replays or defines the font, collects the charstrings not sent yet, and sends them in
// one or more sections. The run is shown after the last block is complete.
void GPostScript::ShowType1(GTextStringGraphic* graphic, GFont* font, GPSFontHandle& handle,
                            const GTextString& text) {
  auto* file = dynamic_cast<MTrueTypeFileFont*>(font);
  if (file == nullptr) return;
  const int32_t set = text.GetSymbolSet();
  std::vector<uint16_t> codes;
  std::vector<uint16_t> originals;
  bool wide = false;
  BlockCodes(text, codes, originals, wide);
  const int32_t n = handle.GetFontNumber();
  std::vector<int32_t> blocks;
  for (uint16_t code : codes) {
    if (std::find(blocks.begin(), blocks.end(), code >> 8) == blocks.end()) blocks.push_back(code >> 8);
  }
  for (int32_t block : blocks) {
    UseBlock(n, block);
    if (!IsBlockDefined(n, block)) {
      DefineType1Block(font, handle, block);
      // A block that cannot be remembered is defined again at each use, with its glyphs.
      if (!IsBlockDefined(n, block)) {
        for (uint16_t code : codes) {
          if (code >> 8 == block) handle.UnmarkSent(code);
        }
      }
    }
    // Both dictionaries stay open for the section: RD and ND are found in Private, and ND's def
    // stores the glyph in CharStrings, the current dictionary. The "end end" added by flush closes
    // them.
    const std::string opening = Format("/DDL%03d%03d findfont dup /Private get begin /CharStrings get begin", n, block);
    std::vector<uint8_t> buffer;
    size_t glyphs_in_buffer = 0;
    auto open = [&] {
      buffer.assign(std::begin(pstype1::kLeadBytes), std::end(pstype1::kLeadBytes));
      AppendText(buffer, opening);
      glyphs_in_buffer = 0;
    };
    // Does nothing while the buffer holds no glyph, so a block with nothing new writes no section.
    // Room is made before recording starts, and open() begins a new buffer because
    // WriteEexecSection has encrypted the old one.
    auto flush = [&] {
      if (glyphs_in_buffer == 0) return;
      AppendText(buffer, "end end mark currentfile closefile ");
      const uint32_t bytes = static_cast<uint32_t>(buffer.size() * 2);
      MakeRoomForFonts(bytes);
      BeginBlockText(n, block);
      WriteEexecSection(buffer, true);
      EndBlockText();
      handle.AddBytesUsed(bytes);
      open();
    };
    open();
    for (size_t i = 0; i < codes.size(); ++i) {
      if (codes[i] >> 8 != block || handle.IsSent(codes[i])) continue;
      // Marked before the outline is read, so a code repeated in the run is handled once, and one
      // whose outline or metrics cannot be read is not tried again.
      handle.MarkSent(codes[i]);
      // The lookup takes the original code, because the remapped one means something only inside
      // this font. In glyph-index text the original is the glyph number itself.
      const uint16_t glyph = set == symset::kGlyphIndex ? originals[i] : file->MapCodeToGlyph(originals[i], set);
      std::vector<pstype1::GContour> contours;
      uint16_t advance = 0;
      int16_t side_bearing = 0;
      if (!pstype1::GlyphContours(*file, glyph, contours) || !file->GetHMetrics(glyph, advance, side_bearing)) continue;
      std::vector<uint8_t> charstring = pstype1::Charstring(contours, side_bearing, advance);
      pstype1::Encrypt(charstring, pstype1::kCharstringKey);
      std::vector<uint8_t> entry;
      // RD reads exactly this many bytes, so the size is taken after encryption. The one space
      // after RD ends the token; a second would be read as data. Names use hex here: code 65 is
      // /G41.
      AppendText(entry, Format("/G%02X %d RD ", codes[i] & 0xFF, static_cast<int32_t>(charstring.size())));
      entry.insert(entry.end(), charstring.begin(), charstring.end());
      AppendText(entry, " ND ");
      // The buffer goes out before it would pass its size; a glyph larger than that goes alone.
      if (buffer.size() + entry.size() > kCharstringBuffer) flush();
      buffer.insert(buffer.end(), entry.begin(), entry.end());
      ++glyphs_in_buffer;
    }
    flush();
  }
  handle.SetLastUse(static_cast<uint32_t>(use_clock_++));
  GPSFontSelection selection = DownloadSelection(font, n);
  ShowRun(graphic, codes, wide, selection, &BlockFontName, 0);
}

// ---- Type 3 ---------------------------------------------------------------------------------------------------

uint32_t GPostScript::WriteType3Glyph(GFont* font, int32_t number, uint16_t code, uint16_t shown,
                                      const char* procedure) {
  // Fetches the bitmap by code but files it under shown, the code used in the printer. Returns the
  // number of characters written, or 0 when there is no bitmap, which DownloadFace uses to write
  // an empty entry instead.
  auto* source = dynamic_cast<MGlyphBitmapFont*>(font);
  if (source == nullptr) return 0;
  GGlyphBitmapMetrics metrics;
  std::unique_ptr<GByteBlock> block;
  const uint32_t size = source->GetGlyphBitmap(code, true, metrics, block);
  if (size == 0 || block == nullptr) return 0;
  std::vector<uint8_t> rows;
  uint32_t width = 0, height = 0;
  PackGlyphRows(metrics, *block, size, rows, width, height);
  char line[128];
  // The array holds the font number, the code within the block, the width, a 0, the origin with y
  // negated, the bitmap's width and height, and last the block. Shown code 0x0341 gives 65 in
  // second place and 3 at the end.
  std::snprintf(line, sizeof line, "[%d %d %d 0 %d %d %d %d %d] %s\r\n", static_cast<int>(number), shown & 0xFF,
                static_cast<int>(width), metrics.xOrigin, -metrics.yOrigin, static_cast<int>(width),
                static_cast<int>(height), shown >> 8, procedure);
  std::string text = line;
  const uint32_t row_bytes = (width + 7) / 8;
  for (uint32_t r = 0; r < height; ++r) {
    // Rows are converted one at a time, so each starts a new line of hex. A row 10 pixels wide
    // takes 2 bytes, which is 4 digits.
    text += HexLines(std::span<const uint8_t>(rows.data() + static_cast<size_t>(r) * row_bytes, row_bytes));
  }
  text += "\r\n";
  writer_->WriteText(text);
  return static_cast<uint32_t>(text.size());
}

// Goes through the run code by code: replays or defines the code's block, then sends its bitmap if
// it is not marked as sent. The memory used is added up along the way and charged once at the end.
void GPostScript::ShowType3(GTextStringGraphic* graphic, GFont* font, GPSFontHandle& handle,
                            const GTextString& text) {
  if (dynamic_cast<MGlyphBitmapFont*>(font) == nullptr) return;
  uint32_t bytes = FontPrologOnce(type3_prolog_sent_, PSType3PrologText());
  std::vector<uint16_t> codes;
  std::vector<uint16_t> originals;
  bool wide = false;
  BlockCodes(text, codes, originals, wide);
  const int32_t n = handle.GetFontNumber();
  const int32_t size = std::max<int32_t>(font->GetEmHeight(), 1);
  uint32_t fresh = 0;
  for (size_t i = 0; i < codes.size(); ++i) fresh += handle.IsSent(codes[i]) ? 0 : 1;
  // An estimate from the em size: 50 pixels and 3 unsent codes ask for 50 * 6 * 3 = 900 bytes. A
  // new code that occurs twice counts twice, as nothing is marked yet.
  MakeRoomForFonts(static_cast<uint32_t>(size) * static_cast<uint32_t>(size / 8) * fresh);
  for (size_t i = 0; i < codes.size(); ++i) {
    const int32_t block = codes[i] >> 8;
    UseBlock(n, block);
    if (!IsBlockDefined(n, block)) {
      // For font 12, block 0 and size 50 this reads "12 0 50 50 DefineNewFont /F012000 /DDL012000
      // t3mF".
      const std::string definition = Format("%d %d ", n, block) + Format("%d %d DefineNewFont ", size, size) +
                                     Format("/F%03d%03d ", n, block) + Format("/DDL%03d%03d t3mF \r\n\r\n", n, block);
      BeginBlockDefinition(n, block);
      writer_->WriteText(definition);
      bytes += 2 * static_cast<uint32_t>(definition.size());
      MarkBlockDefined(n, block);
      EndBlockDefinition();
      // A block that cannot be remembered is defined again at each use, with its glyphs.
      if (!IsBlockDefined(n, block)) {
        for (size_t k = i; k < codes.size(); ++k) {
          if (codes[k] >> 8 == block) handle.UnmarkSent(codes[k]);
        }
      }
    }
    if (handle.IsSent(codes[i])) continue;
    handle.MarkSent(codes[i]);
    // Recording around the glyph appends it to the block's saved text, so a later replay brings
    // the glyph along with the definition.
    BeginBlockText(n, block);
    bytes += WriteType3Glyph(font, n, originals[i], codes[i], "AddImg");
    EndBlockText();
  }
  if (bytes != 0) handle.AddBytesUsed(bytes);
  handle.SetLastUse(static_cast<uint32_t>(use_clock_++));
  GPSFontSelection selection = DownloadSelection(font, n);
  // Replaces the size set by DownloadSelection with the one used in the definition, which is at
  // least 1.
  selection.size = static_cast<float>(size);
  ShowRun(graphic, codes, wide, selection, &BlockFontName, 0);
}

// ---- whole faces ---------------------------------------------------------------------------------------------

int16_t GPostScript::DownloadFace(GDownloadFace* command) {
  // Sends a font completely into block 0 before text uses it: an outline font as Type 42 with its
  // whole glyf table, otherwise a bitmap font as Type 3 with 256 entries. The result is 0 on every
  // path, so it tells the caller nothing about success.
  GFont* font = command != nullptr ? command->GetFont() : nullptr;
  if (font == nullptr || font->GetImplementation() == nullptr) return 0;
  SetOutputMode(kModeDrawing);
  auto* handle = dynamic_cast<GPSFontHandle*>(font->GetDeviceData());
  // A handle that is no longer valid, or device data of another type, is detached so that a new
  // handle can be attached below.
  if ((handle != nullptr && !handle->IsValid()) || (handle == nullptr && font->GetDeviceData() != nullptr)) {
    font->DetachDeviceData();
    handle = nullptr;
  }
  int16_t flags = font->GetKind();
  if (bitmap_fonts_only_ != 0) flags &= 1;
  GCodePageService* pages = GetCodePageService();
  // Codes 0 to 255 of a Unicode font stand for the characters of the Windows Western code page.
  const bool unicode = font->GetSymbolSet() == symset::kUnicode;
  auto character = [&](uint16_t code) -> uint16_t {
    return unicode && pages != nullptr ? static_cast<uint16_t>(pages->CharToWide(static_cast<uint8_t>(code), 4)) : code;
  };
  if ((flags & 2) != 0) {
    if (handle == nullptr) handle = NewDownloadHandle(font, psfontkind::kType42, 0);
    auto* file = dynamic_cast<MTrueTypeFileFont*>(font);
    // A font already downloaded as another kind keeps that download, and nothing is written.
    if (handle->GetKind() != psfontkind::kType42 || file == nullptr) return 0;
    const int32_t n = handle->GetFontNumber();
    if (IsBlockDefined(n, 0)) return 0;
    FontPrologOnce(type42_prolog_sent_, PSType42PrologText());
    std::vector<std::pair<uint8_t, uint16_t>> table;
    // Codes 32 to 255 are turned into Unicode through the Western code page and then into glyphs.
    // Codes that lead to glyph 0 get no name in the font.
    for (uint16_t code = 32; code < 256; ++code) {
      const uint16_t wide = pages != nullptr ? static_cast<uint16_t>(pages->CharToWide(static_cast<uint8_t>(code), 4)) : code;
      if (const uint16_t g = file->MapCodeToGlyph(wide, symset::kUnicode); g != 0) {
        table.emplace_back(static_cast<uint8_t>(code), g);
      }
    }
    if (!DefineType42Block(font, *handle, 0, table, true)) return 0;
    uint16_t glyphs = 0;
    if (file->GetNumGlyphs(glyphs)) {
      // The glyf data went out whole, so each glyph is marked as sent and SendType42Glyph will not
      // write it again.
      for (uint16_t g = 0; g < glyphs; ++g) handle->MarkSent(GlyphKey(0, g));
    }
    // Includes codes without a glyph name, so ShowType42 adds no names for them to this block.
    for (uint16_t code = 0; code < 256; ++code) handle->MarkSent(code);
    return 0;
  }
  if ((flags & 1) == 0) return 0;
  if (handle == nullptr) handle = NewDownloadHandle(font, psfontkind::kType3, 0);
  if (handle->GetKind() != psfontkind::kType3) return 0;
  if (application_ps_ == 0) FontPrologOnce(type3_prolog_sent_, PSType3PrologText());
  const int32_t n = handle->GetFontNumber();
  const int32_t size = std::max<int32_t>(font->GetEmHeight(), 1);
  uint32_t bytes = 0;
  // A block defined earlier may have to be replayed first; the test below then finds it defined
  // and just the bitmaps follow.
  UseBlock(n, 0);
  if (!IsBlockDefined(n, 0)) {
    const std::string definition = Format("%d 0 %d ", n, size) + Format("%d DefineNewFont /F%03d000 ", size, n) +
                                   Format("/DDL%03d000 t3mF \r\n\r\n", n, 0);
    BeginBlockDefinition(n, 0);
    writer_->WriteText(definition);
    bytes += static_cast<uint32_t>(definition.size());
    MarkBlockDefined(n, 0);
    EndBlockDefinition();
  }
  BeginBlockText(n, 0);
  for (uint16_t code = 0; code < 256; ++code) {
    const uint32_t written = WriteType3Glyph(font, n, character(code), code, "AddImgStd");
    if (written == 0) {
      char line[96];
      // A code without a bitmap still gets an entry, with the same nine values as in
      // WriteType3Glyph but zero size and width.
      std::snprintf(line, sizeof line, "[%d %d 0 0 0 0 0 0 0] AddImgStd \r\n\r\n", static_cast<int>(n), code);
      writer_->WriteString(line);
      bytes += static_cast<uint32_t>(std::strlen(line));
    }
    handle->MarkSent(code);
    bytes += written;
  }
  EndBlockText();
  handle->AddBytesUsed(bytes);
  handle->SetLastUse(static_cast<uint32_t>(use_clock_++));
  return 0;
}

// ---- Type 42 --------------------------------------------------------------------------------------------------

bool GPostScript::DefineType42Block(GFont* font, GPSFontHandle& handle, int32_t block,
                                    const std::vector<std::pair<uint8_t, uint16_t>>& glyphs, bool whole) {
  // Writes one block's font: an in-memory TrueType image as the first string, then strings for
  // glyf, then names for the given code and glyph pairs. With whole set, the glyf strings carry
  // their data; otherwise they are allocated empty for SendType42Glyph to fill. Missing required
  // tables give false before anything is written.
  auto* file = dynamic_cast<MTrueTypeFileFont*>(font);
  if (file == nullptr) return false;
  std::vector<std::pair<int, std::vector<uint8_t>>> tables;
  for (int table : kImageTables) {
    std::vector<uint8_t> bytes;
    if (ReadTable(*file, table, bytes)) tables.emplace_back(table, std::move(bytes));
  }
  auto find = [&](int table) -> const std::vector<uint8_t>* {
    for (const auto& t : tables) {
      if (t.first == table) return &t.second;
    }
    return nullptr;
  };
  const std::vector<uint8_t>* head = find(GTTFontReader::kHead);
  const std::vector<uint8_t>* loca = find(GTTFontReader::kLoca);
  const std::vector<uint8_t>* glyf = find(GTTFontReader::kGlyf);
  uint16_t loca_format = 0;
  // Byte 50 of head says whether loca has short or long offsets. Without head, loca, glyf and maxp
  // there is nothing to build a font from; the other tables are optional and simply left out.
  if (head == nullptr || loca == nullptr || glyf == nullptr || find(GTTFontReader::kMaxp) == nullptr ||
      !bigend::U16(*head, 50, loca_format)) {
    return false;
  }
  const bool long_offsets = loca_format != 0;

  // The glyph data goes in strings that end at glyph boundaries.
  std::vector<uint32_t>& pieces = handle.GlyfPieces();
  // The piece starts are kept on the handle because SendType42Glyph needs them to find a glyph's
  // string. The first is 0, so every glyf offset falls into some piece.
  pieces.assign(1, 0);
  const uint32_t glyf_length = static_cast<uint32_t>(glyf->size());
  const uint32_t entries = static_cast<uint32_t>(loca->size() / (long_offsets ? 4 : 2));
  // loca has one entry more than there are glyphs, so the last entry only ends a range. A bad
  // range stops the cutting, and the remaining data stays in the last piece.
  for (uint32_t g = 0; g + 1 < entries && g < 0xFFFF; ++g) {
    uint32_t start = 0, end = 0;
    if (!GlyphRange(*loca, long_offsets, static_cast<uint16_t>(g), start, end) || end > glyf_length) break;
    // If a glyph spans 60000 to 66000 and the piece starts at 0, 66000 is too long, so a new piece
    // starts at 60000. The second test prevents an empty piece when a single glyph is itself over
    // the limit.
    if (end - pieces.back() > kLargestPiece && start > pieces.back()) pieces.push_back(start);
  }
  std::vector<uint32_t> piece_lengths;
  for (size_t i = 0; i < pieces.size(); ++i) {
    piece_lengths.push_back((i + 1 < pieces.size() ? pieces[i + 1] : glyf_length) - pieces[i]);
  }

  // The font image: offset table, directory, the tables but glyf.
  const uint16_t count = static_cast<uint16_t>(tables.size());
  uint16_t power = 1, selector = 0;
  // Finds the largest power of two not above the table count, for the search fields of the
  // TrueType header. With 11 tables, power is 8 and selector 3, so the fields are 128, 3 and 176 -
  // 128 = 48.
  while (power * 2 <= count) {
    power = static_cast<uint16_t>(power * 2);
    ++selector;
  }
  bigend::Writer image;
  image.U32(0x00010000);
  image.U16(count);
  image.U16(static_cast<uint16_t>(power * 16));
  image.U16(selector);
  image.U16(static_cast<uint16_t>(count * 16 - power * 16));
  // Table data follows the 12-byte header and 16 bytes of directory per table: with 11 tables the
  // first starts at 188.
  uint32_t offset = 12 + 16u * count;
  for (const auto& [table, bytes] : tables) {
    const uint32_t tag = GTTFontReader::TagOf(table);
    // TagOf keeps the tag's first character in the lowest byte, so the bytes are written from the
    // low end.
    for (int k = 0; k < 4; ++k) image.U8(static_cast<uint8_t>(tag >> (8 * k)));
    image.U32(bigend::TableChecksum(bytes));
    image.U32(offset);
    image.U32(static_cast<uint32_t>(bytes.size()));
    // Rounded up to a multiple of 4, 54 becoming 56. This must agree with the zero padding written
    // after each table below, or the directory would point to the wrong places.
    offset += (static_cast<uint32_t>(bytes.size()) + 3) & ~3u;
  }
  for (const auto& [table, bytes] : tables) {
    // The directory lists glyf, but its bytes go into the strings after this one. PostScript reads
    // the strings of a Type 42 font as one run of data, so glyf must stay last in kImageTables for
    // its offset to be right.
    if (table == GTTFontReader::kGlyf) continue;
    image.Append(bytes);
    while (image.Size() % 4 != 0) image.U8(0);
  }
  // The whole glyf length is counted even when glyphs are sent on demand, because the printer
  // allocates the strings at full size.
  MakeRoomForFonts(image.Size() + ((glyf_length + 3) & ~3u));

  GPSWriter& w = *writer_;
  const int32_t n = handle.GetFontNumber();
  const std::string strings = Format("fontstring%03d%03d", n, block);
  BeginBlockDefinition(n, block);
  w.WriteText("/" + strings + " [<\r\n");
  w.WriteText(HexLines(image.Get()));
  if (whole) {
    const std::span<const uint8_t> data(*glyf);
    if (glyf_length <= kLargestPiece - 1) {
      w.WriteText(">\r\n<\r\n" + HexLines(data) + "> ] def\r\n\r\n");
    } else {
      w.WriteString(">\r\n");
      for (size_t i = 0; i < pieces.size(); ++i) w.WriteText("<\r\n" + HexLines(data.subspan(pieces[i], piece_lengths[i])) + ">\r\n");
      w.WriteString(" ] def\r\n\r\n");
    }
  } else if (piece_lengths.size() == 1) {
    w.WriteText("> " + std::to_string(piece_lengths[0]) + " string] def\r\n\r\n");
  } else {
    w.WriteString("> ");
    // Pieces of 60000 and 8000 bytes give "60000 string 8000 string ". New PostScript strings are
    // filled with zeros until putinterval writes glyphs into them.
    for (uint32_t length : piece_lengths) w.WriteText(std::to_string(length) + " string ");
    w.WriteString("] def\r\n\r\n");
  }
  w.WriteText(Format("%d %d initFont\r\n", n, block));
  w.WriteString("25 dict begin\r\n/FontName t42newfontname def\r\n");
  w.WriteText("t42CSB " + std::to_string(glyphs.size()) + " t42BBC\r\n");
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // Names carry the code in decimal here, unlike the hex names of Type 1: code 65 is /G65.
    // ShowType42 must use the same form when it adds names.
    w.WriteText(Format("/G%d %d ", glyphs[i].first, glyphs[i].second));
    if (i % 10 == 9 || i + 1 == glyphs.size()) w.WriteString("\r\n");
  }
  w.WriteString("t42EBC\r\nType42Encoding\r\n");
  w.WriteText("Type42DictBegin " + strings + " def\r\n");
  w.WriteString("currentdict dup\r\n/FontName get exch definefont pop end\r\n");
  w.WriteText(Format("/F%03d%03d t42newfontname t42mF\r\n", n, block));
  handle.AddBytesUsed(image.Size() + ((glyf_length + 3) & ~3u));
  MarkBlockDefined(n, block);
  EndBlockDefinition();
  handle.SetLastUse(static_cast<uint32_t>(use_clock_++));
  return true;
}

// Writes one glyph into the block's strings, then the glyphs it is composed of. DefineType42Block
// must have run for this handle, as it fills the piece list. Each block has strings of its own, so
// the same glyph is sent once per block.
void GPostScript::SendType42Glyph(GFont* font, GPSFontHandle& handle, int32_t block, uint16_t glyph, int depth) {
  if (depth > GTTFontReader::kMaxCompositeDepth || handle.IsSent(GlyphKey(block, glyph))) return;
  auto* file = dynamic_cast<MTrueTypeFileFont*>(font);
  if (file == nullptr) return;
  // Marked before its components are visited, so a glyph that refers back to itself ends the
  // recursion. A glyph without data, such as a space, stays marked and writes nothing.
  handle.MarkSent(GlyphKey(block, glyph));
  std::unique_ptr<GByteBlock> data;
  const uint32_t length = file->GetGlyphData(true, glyph, data);
  if (length == 0 || data == nullptr || data->GetData() == nullptr) return;
  const std::span<const uint8_t> bytes(data->GetData(), std::min(length, data->GetSize()));
  const uint32_t location = file->GetGlyphLocation(glyph);
  const std::vector<uint32_t>& pieces = handle.GlyfPieces();
  if (pieces.empty()) return;
  // upper_bound finds the first piece that starts after the glyph, so the one before it holds the
  // glyph. With pieces at 0 and 60000, location 61000 gives piece 1, string 2 of the array and
  // offset 1000.
  const size_t piece = static_cast<size_t>(std::upper_bound(pieces.begin(), pieces.end(), location) - pieces.begin()) - 1;
  GPSWriter& w = *writer_;
  // The font's strings hold the tables first, then the pieces of glyf.
  w.WriteText("\r\n " + Format("fontstring%03d%03d", handle.GetFontNumber(), block) + " " +
              std::to_string(piece + 1) + " get<\r\n");
  w.WriteText(HexLines(bytes));
  w.WriteText("> " + std::to_string(location - pieces[piece]) + " exch putinterval \r\n");
  std::vector<uint16_t> components;
  if (GTTFontReader::ListComponents(bytes, components)) {
    // A composite glyph draws other glyphs of the same font, whose data would still be zeros in
    // the strings if they were not sent as well.
    for (uint16_t component : components) SendType42Glyph(font, handle, block, component, depth + 1);
  }
}

// For each code it makes sure of three things in turn: the block's font is defined, the font has a
// name for the code, and the glyph's data is in its strings. The run is shown after the last code.
void GPostScript::ShowType42(GTextStringGraphic* graphic, GFont* font, GPSFontHandle& handle,
                             const GTextString& text) {
  auto* file = dynamic_cast<MTrueTypeFileFont*>(font);
  if (file == nullptr) return;
  FontPrologOnce(type42_prolog_sent_, PSType42PrologText());
  const int32_t set = text.GetSymbolSet();
  auto glyph_of = [&](uint16_t code) -> uint16_t {
    return set == symset::kGlyphIndex ? code : file->MapCodeToGlyph(code, set);
  };
  std::vector<uint16_t> codes;
  std::vector<uint16_t> originals;
  bool wide = false;
  BlockCodes(text, codes, originals, wide);
  std::vector<uint16_t> glyphs;
  // Looked up from the original codes, which keeps glyphs parallel to codes: codes[i] is shown
  // with glyphs[i].
  for (uint16_t code : originals) glyphs.push_back(glyph_of(code));
  const int32_t n = handle.GetFontNumber();
  for (size_t i = 0; i < codes.size(); ++i) {
    const int32_t block = codes[i] >> 8;
    UseBlock(n, block);
    if (!IsBlockDefined(n, block)) {
      std::vector<std::pair<uint8_t, uint16_t>> table;
      // Narrow text names every code from 32 to 255 that has a glyph at once, so later runs need
      // few additions. A wide run names just its own codes in this block, as their places depend
      // on the remapper.
      if (block == 0 && !wide) {
        for (uint16_t code = 32; code < 256; ++code) {
          if (const uint16_t g = glyph_of(code); g != 0) table.emplace_back(static_cast<uint8_t>(code), g);
        }
      } else {
        for (size_t k = 0; k < codes.size(); ++k) {
          if (codes[k] >> 8 != block || glyphs[k] == 0) continue;
          const std::pair<uint8_t, uint16_t> entry(static_cast<uint8_t>(codes[k] & 0xFF), glyphs[k]);
          if (std::find(table.begin(), table.end(), entry) == table.end()) table.push_back(entry);
        }
      }
      if (!DefineType42Block(font, handle, block, table)) return;
      // The codes of the block's glyph names.
      for (const auto& entry : table) handle.MarkSent(static_cast<uint32_t>(block) << 8 | entry.first);
      // A block that cannot be remembered is defined again at each use, with its glyphs.
      if (!IsBlockDefined(n, block)) {
        for (size_t k = i; k < codes.size(); ++k) {
          if (codes[k] >> 8 == block) handle.UnmarkSent(GlyphKey(block, glyphs[k]));
        }
      }
    }
    if (glyphs[i] == 0) continue;
    BeginBlockText(n, block);
    if (!handle.IsSent(codes[i])) {
      // A code the block's font has no name for yet gets one.
      writer_->WriteText(Format("/DDL%03d%03d findfont /CharStrings get ", n, block) +
                         Format("/G%d %d put\r\n", codes[i] & 0xFF, glyphs[i]));
      handle.MarkSent(codes[i]);
    }
    // Called even when the code is already marked: the definition gives names to codes whose glyph
    // data has not gone out yet, and that data has a mark of its own.
    SendType42Glyph(font, handle, block, glyphs[i], 0);
    EndBlockText();
  }
  handle.SetLastUse(static_cast<uint32_t>(use_clock_++));
  writer_->WriteString("\r\n");
  ShowRun(graphic, codes, wide, DownloadSelection(font, n), &BlockFontName, 0);
}
