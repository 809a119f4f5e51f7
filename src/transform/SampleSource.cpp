#include "transform/SampleSource.h"

#include "support/platform/Processor.h"
#include "transform/SampleSourceForms.h"

namespace quarn_ostel_zi4dov_encoder {

std::unique_ptr<ISampleSource> CreateSampleSourceSse2(const CodingContext& context) {
  return CreateSampleSourceForm(context);
}

std::unique_ptr<ISampleSource> CreateSampleSource(const CodingContext& context) {
  return HasSSE41() ? CreateSampleSourceSse41(context) : CreateSampleSourceSse2(context);
}

}  // namespace quarn_ostel_zi4dov_encoder
