// The forward DCT of the picture: one walk, and a class for each kernel.
#pragma once

#include <memory>

#include "records/CodingContext.h"
#include "transform/BlockObserver.h"
#include "transform/PreprocessDpcm.h"
#include "transform/SampleSource.h"

namespace quarn_ostel_zi4dov_encoder {

class ITransformDCT {
 public:
  virtual ~ITransformDCT() = default;

  /// Fills the coefficients of the units of the worker's contiguous share of positions.
  void TransformMacroblocks() { TransformMacroblocks(nullptr); }

  /// Does the DPCM gathering of the same units too, in the same walk, so that the host's samples
  /// are read once.
  void GatherAndTransformMacroblocks(const CPreprocessDPCM& gathering) {
    GatherAndTransformMacroblocks(gathering, nullptr);
  }

  /// The same, and shows an observer, if there is one, the blocks of every position that the
  /// worker transforms. Only a walk over all units can have one.
  virtual void TransformMacroblocks(IBlockObserver* observer) = 0;
  virtual void GatherAndTransformMacroblocks(const CPreprocessDPCM& gathering,
                                             IBlockObserver* observer) = 0;
};

enum class TransformScope {
  kAllUnits,  ///< For a rate control that chooses the coding modes afterwards.
  kDctUnits,
};

class CTransformDCT : public ITransformDCT {
 public:
  CTransformDCT(const CodingContext& context, const ISampleSource& source, TransformScope scope)
      : context_(context), source_(source), scope_(scope) {}

  using ITransformDCT::GatherAndTransformMacroblocks;
  using ITransformDCT::TransformMacroblocks;
  void TransformMacroblocks(IBlockObserver* observer) override;
  void GatherAndTransformMacroblocks(const CPreprocessDPCM& gathering,
                                     IBlockObserver* observer) override;

  virtual void TransformBlock(const SampleBlock& block, CoefficientBlock& out) const = 0;

  /// Whether a pool of this many workers streams the coefficients and the DPCM samples past the
  /// caches, to memory.
  static bool StreamsPastCaches(uint32_t workers) { return workers >= kStreamingWorkers; }

  /// Transforms the block whose line y begins at `lines + y * pitch`, and leaves the block in
  /// `copy` unless that is null.
  virtual void TransformLines(const uint16_t* lines, uint32_t pitch, SampleBlock* copy,
                              CoefficientBlock& out) const;

 protected:
  const CodingContext& context_;

 private:
  /// From this many workers on, the walk streams what it writes past the caches.
  static constexpr uint32_t kStreamingWorkers = 4;

  void TransformPositions(const CPreprocessDPCM* gathering, IBlockObserver* observer);
  /// Where block `b` of a unit begins in its DPCM samples.
  uint32_t GatheredBlockStart(uint32_t b) const;

  const ISampleSource& source_;
  TransformScope scope_;
};

/// The bit-exact transform: each coefficient is an exact sum, rounded once.
class CTransformDctTARVEX : public CTransformDCT {
 public:
  using CTransformDCT::CTransformDCT;
  void TransformBlock(const SampleBlock& block, CoefficientBlock& out) const override;

 protected:
  bool TiesAwayFromZero() const { return context_.format.dctTieRule == 1; }
};

/// The same results, with SSSE3.
class CTransformDctTARVEX_SSSE3 : public CTransformDctTARVEX {
 public:
  using CTransformDctTARVEX::CTransformDctTARVEX;
  void TransformBlock(const SampleBlock& block, CoefficientBlock& out) const override;
  void TransformLines(const uint16_t* lines, uint32_t pitch, SampleBlock* copy,
                      CoefficientBlock& out) const override;
};

/// The quantiser-pattern mode on Intel processors: single precision, through the float DCT kit.
class CTransformDctTARVEX_ipp : public CTransformDctTARVEX {
 public:
  using CTransformDctTARVEX::CTransformDctTARVEX;
  void TransformBlock(const SampleBlock& block, CoefficientBlock& out) const override;
};

/// The quantiser-pattern mode on other processors: the 32-bit fast kernel.
class CTransformDctTARVEX_FullPrecisionHighSpeed : public CTransformDctTARVEX {
 public:
  using CTransformDctTARVEX::CTransformDctTARVEX;
  void TransformBlock(const SampleBlock& block, CoefficientBlock& out) const override;
};

/// The 32-bit fast kernel.
class CTransformDctFullPrecisionHighSpeed : public CTransformDCT {
 public:
  using CTransformDCT::CTransformDCT;
  void TransformBlock(const SampleBlock& block, CoefficientBlock& out) const override;
};

/// The 16-bit fast kernel, on halved samples.
class CTransformDctReducedPrecisionHighestSpeed : public CTransformDCT {
 public:
  using CTransformDCT::CTransformDCT;
  void TransformBlock(const SampleBlock& block, CoefficientBlock& out) const override;
};

/// Chooses by the DCT mode and the processor. Throws std::invalid_argument for an unknown mode.
std::unique_ptr<CTransformDCT> CreateTransform(const CodingContext& context,
                                               const ISampleSource& source, TransformScope scope);

}  // namespace quarn_ostel_zi4dov_encoder
