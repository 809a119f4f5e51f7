#pragma once

#include <array>
#include <cstdint>

#include "bitstream/FieldContext.h"
#include "bitstream/HeaderWriter.h"
#include "bitstream/PictureLayout.h"

namespace quarn_ostel_zi4dov_encoder {

/// Sizes and writes all of a picture that is not macroblock data. The *header data* of a field are
/// its extensions and its user data.
class IHeaderDataHandler {
 public:
  virtual ~IHeaderDataHandler() = default;

  // Valid once the rate control has settled the picture's matrices; multiples of 32.
  virtual uint64_t GetFirstFieldHeaderDataBits() const = 0;
  virtual uint64_t GetSecondFieldHeaderDataBits() const = 0;

  /// Does nothing on any worker but the first.
  virtual void WriteHeaderData(const PictureLayout& layout) = 0;
};

class CHeaderDataHandler : public IHeaderDataHandler {
 public:
  CHeaderDataHandler(const FieldContext& context, const HeaderStore& store,
                     const StreamState& stream)
      : context_(context), store_(store), stream_(stream) {}

  uint64_t GetFirstFieldHeaderDataBits() const override { return HeaderDataBits(0); }
  uint64_t GetSecondFieldHeaderDataBits() const override { return HeaderDataBits(1); }
  void WriteHeaderData(const PictureLayout& layout) override;

 private:
  static constexpr uint64_t BitsToBytes(uint64_t bits) { return bits / 8; }
  static constexpr bool IsPatchedPictureParameter(PictureParameterId id) {
    return id <= QScaleType;
  }

  const uint8_t* GetPictureHeaderWords() const { return store_.pictureHeader.bytes.get(); }
  const HeaderFieldPositions& GetPictureHeaderFieldPositions() const {
    return store_.pictureHeaderFields;
  }
  uint32_t GetFirstFieldPictureParameter(PictureParameterId id) const {
    return PictureParameter(0, id);
  }
  uint32_t GetSecondFieldPictureParameter(PictureParameterId id) const {
    return PictureParameter(1, id);
  }

  TableLoads LoadsOf(uint32_t field) const;
  uint64_t HeaderDataBits(uint32_t field) const;
  uint32_t PictureParameter(uint32_t field, PictureParameterId id) const;

  void BeginHeaderData() { output_ = context_.coding.picture.output; }
  // Each of these returns the offset after what it wrote.
  uint64_t WritePictureHeader(uint32_t field, uint64_t offset) const;
  uint64_t WriteExtensions(uint32_t field, uint64_t offset) const;

  void WriteUserData(uint32_t field, uint64_t offset, uint64_t end) const;
  void WriteSequenceEndCodes(const PictureLayout& layout) const;

  FieldContext context_;
  const HeaderStore& store_;
  const StreamState& stream_;
  uint8_t* output_ = nullptr;
};

}  // namespace quarn_ostel_zi4dov_encoder
