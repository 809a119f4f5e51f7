// The plain records that a host exchanges with the encoder. Value-initialise them (`Record r{}`)
// and set what you need.
#pragma once

#include <cstdint>

namespace quarn_ostel_zi4dov_encoder {

class IEncodeCompleteCallback;
class IParameterExport;
class IParameterImport;
class IPicturePreprocessor;

/// The bits of BasicControl::flags. Other bits are ignored.
enum ControlFlag : std::uint32_t {
  /// Sequence headers stand before every picture and every second field. Without it they stand
  /// before the first picture and after an end of sequence.
  RepeatSequenceHeaders = 1,
  /// Every picture is filled with zero bytes up to the buffer size given with it; each field of an
  /// interlaced picture up to half of it.
  PadToBufferSize = 2,
  /// Every field is a complete sequence, from sequence headers to end code.
  SequencePerField = 4,
  /// A quicker rate control with one quantiser for each row of coding units, and a quicker DCT.
  /// Its bytes differ between Intel and AMD processors.
  QuantiserPatternMode = 8,
};

/// Describes the host's pictures and wishes. Initialise copies the record; the objects it points
/// to stay the host's and must live until the encoder is de-initialised.
///
/// With S the line stride, sample x of line y of component 0 lies
/// `componentOffset[0] + (y * S + x) * componentStep` samples into its buffer, and that of
/// component c = 1, 2 lies `componentOffset[c] + (y * S / h + x) * colourComponentStep` samples
/// into its own, where h is 2 for 4:2:2 and 1 for RGB. An interlaced picture is given as a whole
/// frame, its first field on the even lines.
struct BasicControl {
  std::uint32_t threadCount;      ///< Workers that code each picture together, 1 to 128.
  std::uint32_t sampleContainer;  ///< 0: two bytes a sample, little-endian. 1: one byte.
  /// Significant low bits of a sample, from 1 to the container's width. Samples are shifted to the
  /// format's bit depth; those that are too large saturate.
  std::uint32_t bitsPerSample;
  /// At least the width rounded up to a multiple of 16, and even for 4:2:2; -1 for that minimum.
  std::int32_t lineStride;
  std::uint32_t componentStep;        ///< 1 to 16; 1 for a plane.
  std::uint32_t colourComponentStep;  ///< The same for components 1 and 2.
  std::uint32_t componentOffset[3];   ///< In samples; all different in an interleaved buffer.
  std::uint32_t flags;                ///< ControlFlag bits.
  std::uint8_t reserved[8];
  IEncodeCompleteCallback* encodeCompleteCallback;  ///< Optional.
  IParameterImport* parameterImport;                ///< Used by no format code.
  IParameterExport* parameterExport;                ///< Used by no format code.
  IPicturePreprocessor* picturePreprocessor;        ///< Optional.
};

/// The variable-length codes of the AC coefficients, indexed [symbol][table]. Table 1 needs codes
/// for symbols 14 to 21 and every other table for all symbols; each table must be a prefix code.
///
/// Nor may the slices hold a start code's 23 zero bits in a row: a set is refused (-2 by
/// Initialise, -15 with a picture) when any sequence of its codes, with the extra bits, escape
/// fields and DC codes between them, could hold them in a format of its bit depth. A set passes in
/// every format when each code has a 1 among its first six bits and among its last ten; the
/// standard's set does.
struct AcVlcTableSet {
  std::uint32_t code[22][12];    ///< Right-aligned.
  std::uint32_t length[22][12];  ///< 1 to 16 bits; 0 for a symbol without a code.
};

/// User data, quantiser matrices and code tables for the stream. Arrays of two are indexed by
/// field; a progressive picture has field 0 only. A matrix is 64 entries in zig-zag order, of which
/// entries 1 to 63 must not be 0. RGB formats quantise all three components with the luma matrix.
/// User data must not hold 23 zero bits in a row, across byte boundaries too, as in the bytes
/// 00 00 01 of a start code; such data are refused like the tables.
///
/// The encoder copies the record but not what it points to:
///  - Sequence-level user data are read only during Initialise.
///  - Sequence-level matrices and tables must stay unchanged until de-initialisation.
///  - A per-field entry stays in force, and must stay unchanged, until a later picture's record
///    replaces it or the encoder is de-initialised.
///
/// Of a record given with a picture only the per-field entries count. Take them to be in force even
/// if the picture is refused for its buffers or for another entry.
struct ExtensionAndUserData {
  const std::uint8_t* visualObjectSequenceUserData;
  std::uint32_t visualObjectSequenceUserDataLength;
  const std::uint8_t* visualObjectUserData;
  std::uint32_t visualObjectUserDataLength;
  const std::uint8_t* videoObjectLayerUserData;
  std::uint32_t videoObjectLayerUserDataLength;

  // What serves a field that loads nothing of its own; null selects the standard's default. The
  // flag puts it into the sequence headers; without the flag it travels with the pictures.
  bool loadIntraQuantiserMatrix;
  const std::uint8_t* intraQuantiserMatrix;
  bool loadChromaIntraQuantiserMatrix;
  const std::uint8_t* chromaIntraQuantiserMatrix;
  bool loadAcVlcTables;
  const AcVlcTableSet* acVlcTables;

  const std::uint8_t* pictureUserData[2];
  std::uint32_t pictureUserDataLength[2];

  // With its flag set, a field uses and sends a matrix or table set of its own.
  bool loadPictureIntraQuantiserMatrix[2];
  const std::uint8_t* pictureIntraQuantiserMatrix[2];
  bool loadPictureChromaIntraQuantiserMatrix[2];
  const std::uint8_t* pictureChromaIntraQuantiserMatrix[2];
  bool loadPictureAcVlcTables[2];
  const AcVlcTableSet* pictureAcVlcTables[2];
};

/// How one macroblock is coded. Fields that do not apply to its mode are exported as 0.
struct MacroblockCodingParameters {
  std::uint8_t compressionMode;     ///< 0: DPCM. Otherwise the DCT.
  std::uint8_t quantiserScaleCode;  ///< DCT: 1 to 31.
  std::uint8_t dpcmDirection;       ///< DPCM: 0 forward, 1 reverse.
  std::uint8_t dpcmParameter[3];    ///< DPCM: each component's Rice parameter; ignored on import.
};

/// How one picture is coded. The record and its entries belong to the encoder.
struct PictureCodingParameters {
  std::uint8_t dctPrecision[2];  ///< For each field, 0 to 3.
  std::uint32_t qScaleType[2];   ///< For each field. 0: linear. Otherwise non-linear.
  std::uint32_t entryCount;
  MacroblockCodingParameters* entries;  ///< Row by row, field 0 before field 1.
};

struct Version {
  std::uint16_t major;
  std::uint16_t minor;
  std::uint16_t build;
  std::uint16_t revision;
};

enum EncodingOperation : int {
  EncodeAndWait = 0,    ///< EncodePicture returns when the picture is coded.
  EncodeAndReturn = 1,  ///< It returns once the workers have been started; so does any other value.
};

static_assert(sizeof(BasicControl) == 80);
static_assert(sizeof(AcVlcTableSet) == 2112);
static_assert(sizeof(ExtensionAndUserData) == 184);
static_assert(sizeof(MacroblockCodingParameters) == 6);
static_assert(sizeof(PictureCodingParameters) == 24);

}  // namespace quarn_ostel_zi4dov_encoder
