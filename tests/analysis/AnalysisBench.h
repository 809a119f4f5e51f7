#pragma once

#include "analysis/AnalysisContext.h"
#include "kit/Workbench.h"

namespace quarn_ostel_zi4dov_encoder::test {

/// For analyses that run one after another, and so can share one FieldQuantiserState.
struct AnalysisBench : Workbench {
  using Workbench::Workbench;

  AnalysisContext Analysis(uint32_t worker = 0) {
    return {Coding(worker), Source(worker), buffers, state};
  }

  AnalysisBuffers buffers{format, control};
  FieldQuantiserState state{format};
};

}  // namespace quarn_ostel_zi4dov_encoder::test
