/*
 * Compares the bytes of generated, patched and written headers with known hex strings and with
 * extensions built digit by digit. CHeaderWriter makes the stored headers from a format and the
 * host's tables and user data; CHeaderDataHandler counts their bits, and once LayOutPicture has
 * placed everything, it writes them with the picture's own values filled in. WritePicture takes a
 * workbench along that whole path without macroblock data, so its result is headers alone. The
 * tests vary the extension, the picture number, the field parameters and the stream state, and
 * look at what changes in the hex.
 */
#include <gmock/gmock.h>

#include <numeric>

#include "bitstream/HeaderDataHandler.h"
#include "bitstream/PlainCoding.h"
#include "bitstream/RandomCoding.h"

namespace quarn_ostel_zi4dov_encoder {
namespace {

using namespace test;
using testing::EndsWith;
using testing::StartsWith;

// Of format 508.
const std::string kSequence = "000001B0E4";
const std::string kObject = "000001B541";
const std::string kLayer = "00000100000001208721FF51E0221C45801CCE1C410E4016B4C0C0";
const std::string kPictureStart = "000001B60123A2B3E26AF9BDFF";

const std::string kUserData = "000001B2";
const std::string kExtension = "000001B8";
const std::string kEnd = "000001B1";

std::string Hex(std::span<const uint8_t> bytes) {
  std::string hex;
  for (const uint8_t byte : bytes) {
    hex += {"0123456789ABCDEF"[byte / 16], "0123456789ABCDEF"[byte % 16]};
  }
  return hex;
}

std::string Hex(const HeaderBlob& blob) { return Hex({blob.bytes.get(), blob.size}); }

// Takes eight digits a byte. A shorter last group would be read as a small number rather than
// filled up on the right, so the callers pass whole bytes: 520 or 1032 digits for one or two
// matrices, 5288 for the tables.
std::string HexOfDigits(const std::string& digits) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 8) {
    bytes.push_back(std::stoi(digits.substr(i, 8), nullptr, 2));
  }
  return Hex(bytes);
}

// Fills up to whole words of 32 bits, or 8 hex digits. The outer remainder keeps a string that is
// already whole from gaining another word: 74 digits get 6 zeros, 80 get none.
std::string InWords(std::string hex) { return hex.append((8 - hex.size() % 8) % 8, '0'); }

std::string MatrixExtension(const uint8_t* luma, const uint8_t* chroma) {
  std::string digits = "0011";
  for (const uint8_t* matrix : {luma, chroma}) {
    digits += matrix ? "1" : "0";
    // A null matrix leaves just its flag 0 and the 0 after it, because the loop's condition stops
    // before the first read.
    for (int i = 0; matrix && i < 64; ++i) digits += Digits(matrix[i], 8);
    digits += "0";
  }
  return kExtension + HexOfDigits(digits);
}

std::string TableExtension(const AcVlcTableSet& set) {
  std::string digits = "01010001";
  for (int table = 0; table < 12; ++table) {
    for (int symbol = 0; symbol < 22; ++symbol) {
      const uint32_t length = set.length[symbol][table];
      // Each entry takes 20 digits: length - 1 in four, then the code, then ones up to 16. Length
      // 3 with code 101 gives 0010, 101 and thirteen ones. A symbol without a code gets five zeros
      // and fifteen ones.
      digits += length == 0 ? Digits(0x7FFF, 20)
                            : Digits(length - 1, 4) + Digits(set.code[symbol][table], length) +
                                  std::string(16 - length, '1');
    }
  }
  return kExtension + HexOfDigits(digits);
}

class HeadersTest : public testing::Test {
 protected:
  HeadersTest() {
    // Luma counts 1 to 64 and chroma 190 to 253, so the values fit in a byte, none is zero, and
    // swapped matrices or entries would show.
    std::iota(luma_.begin(), luma_.end(), 1);
    std::iota(chroma_.begin(), chroma_.end(), 190);
  }

  static const FormatRecord& Format508() { return FormatTable[*FindFormatRow(508, false)]; }

  static FormatRecord Small(Scan scan) { return SmallFormat({16, 32, Sampling::k422, 10}, scan); }

  /// The picture as the workers write it if it has no macroblock data.
  std::string WritePicture(Workbench& bench) const {
    // Tests change bench.extension directly, so it is taken over here, before the headers are
    // generated and counted.
    bench.TakeExtension();
    const HeaderStore store = CHeaderWriter::GenerateHeaders(bench.format, bench.extension);
    CHeaderDataHandler handler(bench.Fields(), store, stream_);
    const PictureLayout layout = LayOutPicture(bench.Coding(), store, stream_,
                                               {{{handler.GetFirstFieldHeaderDataBits(), 0},
                                                 {handler.GetSecondFieldHeaderDataBits(), 0}}});
    // A byte that the handler leaves unwritten stays EE and shows up in the comparison.
    std::vector<uint8_t> output(layout.size, 0xEE);
    bench.picture.output = output.data();
    handler.WriteHeaderData(layout);
    return Hex(output);
  }

  /// What follows the header of a progressive picture within a sequence.
  std::string WriteHeaderData(Workbench& bench) const { return WritePicture(bench).substr(40); }

  static constexpr uint8_t kBytes[] = {0x11, 0x12, 0x13, 0x14, 0x15};
  // Must stay declared ahead of codes_, whose initialiser draws from these dice; members are
  // initialised in the order of declaration.
  Dice dice_{1};
  IntraMatrix luma_;
  IntraMatrix chroma_;
  const AcVlcTableSet codes_ = RandomTableSet(dice_);
  // With the sequence already started, WritePicture gives no sequence headers. A test that wants
  // them clears the flag.
  StreamState stream_{.sequenceStarted = true, .tables = {}};
};

TEST_F(HeadersTest, StoresKnownBytes) {
  const HeaderStore store = CHeaderWriter::GenerateHeaders(Format508(), {});
  EXPECT_EQ(Hex(store.sequenceHeaders), kSequence + kObject + kLayer + "000000");
  EXPECT_EQ(Hex(store.pictureHeader), kPictureStart + "00326800000000");
  EXPECT_EQ(Hex(store.secondFieldPictureHeader), kPictureStart + "00365000000000");
}

TEST_F(HeadersTest, SequenceHeadersCarryTheHostsTablesAndUserDataInOrder) {
  ExtensionAndUserData host{};
  // The visual object gets a pointer but keeps length 0, and the expected bytes have no user data
  // after kObject: the length decides, not the pointer.
  host.visualObjectSequenceUserData = host.visualObjectUserData = kBytes;
  host.videoObjectLayerUserData = kBytes + 2;
  host.visualObjectSequenceUserDataLength = 1;
  host.videoObjectLayerUserDataLength = 3;
  host.loadIntraQuantiserMatrix = host.loadChromaIntraQuantiserMatrix = host.loadAcVlcTables = true;
  host.intraQuantiserMatrix = luma_.data();
  host.chromaIntraQuantiserMatrix = chroma_.data();
  host.acVlcTables = &codes_;

  // The parts follow each other without padding, and only the whole is filled up to a word.
  // Extensions in a field's header are padded one by one instead.
  EXPECT_EQ(Hex(CHeaderWriter::GenerateHeaders(Format508(), host).sequenceHeaders),
            InWords(kSequence + kUserData + "11" + kObject + kLayer +
                    MatrixExtension(luma_.data(), chroma_.data()) + TableExtension(codes_) +
                    kUserData + "131415"));
}

TEST_F(HeadersTest, PatchesAProgressivePicture) {
  Workbench bench(Resized(Format508(), 16, 16));
  bench.picture.number = 7;
  bench.fieldParameters[0] = {2, true};
  // The picture number sits in the top ten bits after kPictureStart: 7 << 6 is 01C0, which turns
  // the stored 0032 into 01F2. Precision 2 and the scale type add 0400 and 0040, turning 6800 into
  // 6C40.
  EXPECT_EQ(WritePicture(bench), kPictureStart + "01F26C40000000");

  stream_.sequenceStarted = false;
  bench.picture.endOfSequence = true;
  EXPECT_THAT(WritePicture(bench), StartsWith(kSequence + kObject));
  EXPECT_THAT(WritePicture(bench), EndsWith(kPictureStart + "01F26C40000000" + kEnd));
}

TEST_F(HeadersTest, PatchesBothFieldsAndCountsModulo1024) {
  Workbench bench(Small(Scan::kInterlaced));
  bench.fieldParameters = {{{2, true}, {1, false}}};
  bench.picture.number = 3;
  // For picture 3 the first field carries 4 (0112 >> 6) and the second 3 (00E2 >> 6). For picture
  // 1023 the first wraps to 0 while the second still carries 1023.
  EXPECT_EQ(WritePicture(bench),
            kPictureStart + "01122440000000" + kPictureStart + "00E22200000000");
  bench.picture.number = 1023;
  EXPECT_EQ(WritePicture(bench),
            kPictureStart + "00122440000000" + kPictureStart + "FFE22200000000");
}

TEST_F(HeadersTest, FieldUserDataArePaddedInFront) {
  Workbench bench(Small(Scan::kProgressive));
  bench.extension.pictureUserData[0] = kBytes;
  // The zero bytes bring the user data to a multiple of four; the start code is a word by itself.
  // Five bytes need three zeros, four need none.
  for (const auto& [length, zeros] : {std::pair{1u, 3u}, {2, 2}, {3, 1}, {4, 0}, {5, 3}}) {
    bench.extension.pictureUserDataLength[0] = length;
    EXPECT_EQ(WriteHeaderData(bench),
              std::string(2 * zeros, '0') + kUserData + Hex({kBytes, length}));
  }
}

TEST_F(HeadersTest, FieldExtensionsFillWholeWords) {
  Workbench bench(Small(Scan::kProgressive));
  ExtensionAndUserData& host = bench.extension;
  host.loadPictureChromaIntraQuantiserMatrix[0] = true;
  host.pictureChromaIntraQuantiserMatrix[0] = chroma_.data();
  EXPECT_EQ(WriteHeaderData(bench), InWords(MatrixExtension(nullptr, chroma_.data())));

  host.loadPictureIntraQuantiserMatrix[0] = host.loadPictureAcVlcTables[0] = true;
  host.pictureIntraQuantiserMatrix[0] = luma_.data();
  host.pictureAcVlcTables[0] = &codes_;
  EXPECT_EQ(WriteHeaderData(bench), InWords(MatrixExtension(luma_.data(), chroma_.data())) +
                                        InWords(TableExtension(codes_)));
}

TEST_F(HeadersTest, AFieldTakesBackWhatTheOneBeforeItLoaded) {
  Workbench bench(Small(Scan::kInterlaced));
  bench.extension.loadPictureAcVlcTables[0] = true;
  bench.extension.pictureAcVlcTables[0] = &codes_;
  // The second field loads nothing itself, yet its header must end with the default tables, or the
  // first field's codes would stay in force.
  EXPECT_THAT(WritePicture(bench), EndsWith(InWords(TableExtension(DefaultAcVlcTableSet))));
}

TEST_F(HeadersTest, HugeUserDataDoNotWrapIntoASizeThatFits) {
  Workbench bench(Small(Scan::kProgressive));
  // With the 4 bytes of the start code this makes exactly 2^32, which is 0 in 32 bits. Even the
  // largest buffer below is one byte too small for it. No user data is supplied, as the test only
  // counts and never writes.
  bench.extension.pictureUserDataLength[0] = 0xFFFFFFFC;
  const HeaderStore store = CHeaderWriter::GenerateHeaders(bench.format, bench.extension);
  const uint64_t bits =
      CHeaderDataHandler(bench.Fields(), store, stream_).GetFirstFieldHeaderDataBits();
  for (const uint32_t buffer : {0u, 1000u, 0xFFFFFFFFu}) {
    bench.picture.bufferBytes = buffer;
    EXPECT_FALSE(LayOutPicture(bench.Coding(), store, stream_, {{{bits, 0}}}).fits) << buffer;
  }
}

}  // namespace
}  // namespace quarn_ostel_zi4dov_encoder
