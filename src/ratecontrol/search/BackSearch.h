#pragma once

#include "bitstream/FieldContext.h"
#include "bitstream/FieldQuantiser.h"
#include "ratecontrol/search/ResidualKernel.h"

namespace quarn_ostel_zi4dov_encoder {

/// Raises a DCT unit's code if a coarser one quantises its low frequencies with less error, as the
/// code of an earlier generation does when a picture is coded again.
class CBackSearch {
 public:
  explicit CBackSearch(const FieldContext& context)
      : CBackSearch(context, GridShare::ByRows, ResidualsSse2) {}
  virtual ~CBackSearch() = default;

  /// Does nothing unless the format asks for it.
  void SearchRows();

  /// Weighs one unit whose code the binary search has just found, in place of SearchRows: while
  /// its coefficients are still in the cache, and with no wait between the searches. The unit must
  /// lie in the field begun last.
  void BeginField(uint32_t field);
  void SearchUnit(MacroblockData& unit);

 protected:
  using Split = GridShare (*)(WorkerShare worker);

  CBackSearch(const FieldContext& context, Split split, ResidualKernel residual)
      : context_(context), split_(split), residual_(residual), quantiser_(context.coding) {}

 private:
  void SearchRow(uint32_t row, IndexRange columns);
  uint32_t BestCode(const MacroblockData& unit);

  FieldContext context_;
  const Split split_;
  const ResidualKernel residual_;
  FieldQuantiser quantiser_;
};

class CBackSearch_SSE41 : public CBackSearch {
 public:
  explicit CBackSearch_SSE41(const FieldContext& context)
      : CBackSearch(context, GridShare::ByRows, ResidualsSse41) {}
};

class CBackSearchEx : public CBackSearch {
 public:
  explicit CBackSearchEx(const FieldContext& context)
      : CBackSearch(context, GridShare::ByLanes, ResidualsSse2) {}
};

class CBackSearchEx_SSE41 : public CBackSearch {
 public:
  explicit CBackSearchEx_SSE41(const FieldContext& context)
      : CBackSearch(context, GridShare::ByLanes, ResidualsSse41) {}
};

}  // namespace quarn_ostel_zi4dov_encoder
