#pragma once

#include <memory>

#include "bitstream/BlockLengthEstimatorDct.h"
#include "bitstream/FieldContext.h"

namespace quarn_ostel_zi4dov_encoder {

/// Holds each DCT macroblock below its bit limit by dropping coefficients from the end of the scan.
class CMacroBlockLimiter {
 public:
  explicit CMacroBlockLimiter(const FieldContext& context);

  /// Gives the worker's units the format's limit; a rate control may set its own later.
  void SetMacroBlockLimits();

  /// Sets the scan ends of the worker's part of a walk over the units, once their modes and codes
  /// are final. The walk is complete after the next barrier wait.
  void LimitMacroBlocks();

  /// The same for one unit of the field begun last, in place of that walk: for a search that hands
  /// over each unit as soon as its mode and code are final.
  void BeginField(uint32_t field);
  void LimitUnit(MacroblockData& unit);

 private:
  /// Units are limited one by one, so even a grid of a single row is shared among all workers.
  IndexRange UnitsOf(uint32_t field) const;
  RangeRows UnitRows() const;

  FieldContext context_;
  std::unique_ptr<CStudioBlockLengthEstimatorDCT> estimator_;
};

}  // namespace quarn_ostel_zi4dov_encoder
